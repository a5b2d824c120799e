#!/usr/bin/env bash
# docs/USERS-GUIDE.md read as Markdown, as GitHub shows it (cmark-gfm with its table extension):
# no host part is hidden in a comment, every table line is a row of a table (the exit codes one
# table, a code twice only with different hosts), and every part that docs/render_guide.pl
# gives to some hosts only stands under a heading that names exactly those hosts.
# Argument: the source directory. Without cmark-gfm it ends with 77, which ctest shows as
# skipped, and names the package; under CI (CI=true) with 1.
set -euo pipefail
source=$(cd "$1" && pwd)
guide=${RZ_GUIDE:-$source/docs/USERS-GUIDE.md}
if ! command -v cmark-gfm >/dev/null; then
  echo "cmark-gfm not found: install cmark-gfm"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmark-gfm --extension table --to xml --sourcepos "$guide" >"$work/guide.xml"
perl "$source/docs/render_guide.pl" hosts linux 0 "$guide" >"$work/hosts.txt"

perl - "$guide" "$work/guide.xml" "$work/hosts.txt" <<'EOF'
use strict;
use warnings;
my ($guide, $xml, $hostList) = @ARGV;
my $failed = 0;
sub Fail { print "$guide: $_[0]\n"; $failed = 1; }
sub Slurp { open(my $f, '<:encoding(UTF-8)', $_[0]) or die "$_[0]: $!\n"; local $/; return <$f>; }
sub Unescape {
  my ($text) = @_;
  $text =~ s/&lt;/</g; $text =~ s/&gt;/>/g; $text =~ s/&quot;/"/g; $text =~ s/&amp;/&/g;
  return $text;
}
my @source = split /\n/, Slurp($guide);
my $tree = Slurp($xml);

# The document's blocks in order: kind, first and last source line, their text.
my @blocks;
# The document's children are the elements indented by two blanks.
for my $chunk (split /^(?=  <(?!\/))/m, $tree) {
  next unless $chunk =~ m{^  <(\w+) sourcepos="(\d+):\d+-(\d+):\d+"([^>]*)>(.*)}s;
  my ($kind, $first, $last, $attributes, $body) = ($1, $2, $3, $4, $5);
  my ($level) = $attributes =~ /level="(\d)"/;
  my $text = join '', map { Unescape($_) } $body =~ m{>([^<]*)</(?:text|code)>}g;
  my @rows;
  for my $row ($body =~ m{<table_(?:row|header)[^>]*>(.*?)</table_(?:row|header)>}sg) {
    my @cells = map { join '', map { Unescape($_) } ($_ // '') =~ m{>([^<]*)</(?:text|code)>}g }
      $row =~ m{<table_cell[^>]*?(?:/>|>(.*?)</table_cell>)}sg;
    push @rows, \@cells;
  }
  push @blocks, { kind => $kind, first => $first, last => $last, level => $level // 0,
    text => $text, body => Unescape($body), rows => \@rows };
}
@blocks or die "$xml: no blocks read\n";

# 1. No part for some hosts hidden as a comment.
for my $block (grep { $_->{kind} eq 'html_block' } @blocks) {
  Fail("line $block->{first}: a host marker as a comment, not shown: $block->{body}")
    if $block->{body} =~ /<!--\s*(?:linux|windows|dos|both)\b[a-z ]*-->/;
}

# 2. Every line that starts as a table row is in a table, and each table holds a row for each
# of its lines but the delimiter. Rows with the same key differ in their hosts.
my %inTable;
for my $table (grep { $_->{kind} eq 'table' } @blocks) {
  $inTable{$_} = 1 for $table->{first} .. $table->{last};
  my $lines = grep { $source[$_ - 1] =~ /^\|/ } $table->{first} .. $table->{last};
  my @rows = @{$table->{rows}};
  Fail("line $table->{first}: a table of " . ($lines - 1) . " lines has " . @rows . " rows")
    unless @rows == $lines - 1;
  my ($onlyOn) = grep { $rows[0][$_] eq 'Only on' } 0 .. $#{$rows[0]};
  my %seen;
  for my $row (@rows[1 .. $#rows]) {
    my $key = $row->[0] . (defined $onlyOn ? " on $row->[$onlyOn]" : '');
    Fail("line $table->{first}: two rows for $key") if $seen{$key}++;
  }
}
my $fence = 0;
for my $number (1 .. @source) {
  $fence = !$fence if $source[$number - 1] =~ /^```/;
  Fail("line $number is a table row outside a table: $source[$number - 1]")
    if !$fence && $source[$number - 1] =~ /^\|/ && !$inTable{$number};
}
my ($exits) = grep { $blocks[$_]{kind} eq 'heading' && $blocks[$_]{text} eq 'Exit status' } 0 .. $#blocks;
if (!defined $exits) {
  Fail("no Exit status section");
} else {
  my $end = $exits + 1;
  ++$end while $end < @blocks && !($blocks[$end]{kind} eq 'heading' && $blocks[$end]{level} <= 2);
  my @tables = grep { $_->{kind} eq 'table' } @blocks[$exits + 1 .. $end - 1];
  Fail("Exit status has " . @tables . " tables, not one") unless @tables == 1;
}

# 3. Each part for some hosts stands under a heading naming those hosts, and each heading that
# names hosts labels what follows it for them.
my %hostsOf;
open(my $list, '<', $hostList) or die "$hostList: $!\n";
while (<$list>) { chomp; my ($number, @hosts) = split / /; $hostsOf{$number} = join ' ', @hosts; }
my $every = 'linux windows dos';
sub LabelHosts {
  my ($label) = @_;
  my $name = qr/(?:Linux|Windows|DOS)/;
  return '' unless $label =~ /^$name(?:(?:, | and )$name)*$/;
  return join ' ', grep { my $h = $_; grep { lc eq $h } split /, | and /, $label } split / /, $every;
}
my ($section, $part) = ('', '');
for my $block (@blocks) {
  if ($block->{kind} eq 'heading') {
    my $named = LabelHosts($block->{text});
    if ($block->{level} <= 2) { ($section, $part) = ($named, ''); }
    elsif ($named ne '') { $part = $named; }
    else { $part = ''; }
    next if $block->{level} == 3 && $named ne '';
  }
  next if $block->{kind} eq 'html_block';
  my $label = $part ne '' ? $part : $section ne '' ? $section : $every;
  $label = join ' ', grep { my $h = $_; grep { $_ eq $h } split / /, $section } split / /, $label
    if $section ne '' && $part ne '';
  # A table's hosts are those of its first line; a row's own are in its "Only on" cell.
  my $hosts = $hostsOf{$block->{first}} // '';
  Fail("line $block->{first} is for '$hosts' but stands under a label for '$label'")
    unless $hosts eq $label;
}
exit $failed;
EOF
echo "the guide reads as Markdown: its tables whole, every host part labelled"
