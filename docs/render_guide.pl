#!/usr/bin/perl
# Makes the user's guide of one host from docs/USERS-GUIDE.md: the man page (roff) or plain
# text. The guide uses a small part of Markdown: "#" title, "##"/"###" headings, paragraphs,
# "- " items, "`term`" lines followed by ": " definitions, two-column tables, ``` blocks and
# `code`. The parts for some hosts only are labelled so that the Markdown shows them too: a "###"
# heading naming hosts ("### DOS", "### Linux and Windows") starts a part for those hosts that
# runs to the next "##" or "###" heading and is itself left out; a "##" section named after a
# host ("## Linux") is that host's; a table's "Only on" column names the hosts of its row (empty
# for every host) and is left out. @VERSION@ is the version. The DOS text is code page 437 of at
# most 80 columns: a character it cannot show fails the build. "hosts" lists, for the tests,
# each line of the guide with the hosts that get it. The Windows text is UTF-16 with a byte
# order mark.
#
#   render_guide.pl man|text|hosts linux|windows|dos VERSION GUIDE [crlf]
use strict;
use warnings;
use Encode qw(encode);

my ($format, $host, $version, $guide, $lineEnd) = @ARGV;
die "usage: render_guide.pl man|text|hosts linux|windows|dos VERSION GUIDE [crlf]\n"
  unless defined $guide && $format =~ /^(man|text|hosts)$/ && $host =~ /^(linux|windows|dos)$/;
my $crlf = defined $lineEnd && $lineEnd eq 'crlf';
my $width = 76;

my @allHosts = qw(linux windows dos);

# The hosts a label names ("Linux", "Windows and DOS", "Linux, Windows and DOS"), or none when
# it is no label.
sub LabelHosts {
  my ($label) = @_;
  my $name = qr/(?:Linux|Windows|DOS)/;
  return () unless $label =~ /^$name(?:(?:, | and )$name)*$/;
  return map { lc } split /, | and /, $label;
}

# A table row's cells, without the outer bars.
sub Cells {
  my ($row) = @_;
  $row =~ s/^\|\s*//;
  $row =~ s/\s*\|$//;
  return split /\s*\|\s*/, $row, -1;
}

open(my $in, '<:encoding(UTF-8)', $guide) or die "$guide: $!\n";
my @lines;
my @sectionHosts = @allHosts;
my @partHosts = @allHosts;
my $inComment = 0;
my $inCode = 0;
my $onlyOn;  # the "Only on" column of the table being read
my $number = 0;
while (my $line = <$in>) {
  chomp $line;
  ++$number;
  if ($inComment) { $inComment = 0 if $line =~ /-->/; next; }
  if (!$inCode) {
    die "$guide:$number: a host marker as a comment; label the part with a heading\n"
      if $line =~ /^<!-- *(?:linux|windows|dos|both)\b[a-z ]*-->$/;
    if ($line =~ /^<!--/) { $inComment = 1 unless $line =~ /-->/; next; }
    if ($line =~ /^(#{1,3}) (.*)$/) {
      my ($level, @named) = (length $1, LabelHosts($2));
      if ($level == 3 && @named) {
        @partHosts = @named;
        next;
      }
      @sectionHosts = $level == 2 && @named ? @named : @allHosts;
      @partHosts = @allHosts;
    }
  }
  $inCode = !$inCode if $line =~ /^```/;
  my @hosts = grep { my $h = $_; grep { $_ eq $h } @partHosts } @sectionHosts;
  if (!$inCode && $line =~ /^\|/) {
    my @cells = Cells($line);
    if (!defined $onlyOn) {
      ($onlyOn) = grep { $cells[$_] eq 'Only on' } 0 .. $#cells;
      $onlyOn = -1 unless defined $onlyOn;
    } elsif ($onlyOn >= 0 && $line !~ /^\|[-|]+\|$/) {
      my $named = $cells[$onlyOn];
      if ($named ne '') {
        my @rowHosts = LabelHosts($named);
        die "$guide:$number: \"$named\" names no hosts\n" unless @rowHosts;
        @hosts = grep { my $h = $_; grep { $_ eq $h } @rowHosts } @hosts;
      }
    }
    if ($onlyOn >= 0) {
      splice @cells, $onlyOn, 1;
      $line = $line =~ /^\|[-|]+\|$/ ? '|' . join('|', @cells) . '|' : '| ' . join(' | ', @cells) . ' |';
    }
  } else {
    undef $onlyOn;
  }
  if ($format eq 'hosts') {
    print "$number ", join(' ', @hosts), "\n" if @hosts;
    next;
  }
  $line =~ s/\@VERSION\@/$version/g;
  push @lines, $line if grep { $_ eq $host } @hosts;
}
close $in;
exit 0 if $format eq 'hosts';

# Blocks: [kind, data...].
my @blocks;
for (my $i = 0; $i < @lines;) {
  my $line = $lines[$i];
  if ($line =~ /^\s*$/) { ++$i; next; }
  if ($line =~ /^(#{1,3}) (.*)$/) { push @blocks, ['heading', length $1, $2]; ++$i; next; }
  if ($line =~ /^```/) {
    my @code;
    ++$i;
    while ($i < @lines && $lines[$i] !~ /^```/) { push @code, $lines[$i++]; }
    ++$i;
    push @blocks, ['code', @code];
    next;
  }
  if ($line =~ /^\|/) {
    my @rows;
    while ($i < @lines && $lines[$i] =~ /^\|/) {
      my $row = $lines[$i++];
      next if $row =~ /^\|[-|]+\|$/;
      my ($key, $value) = Cells($row);
      push @rows, [$key, $value];
    }
    shift @rows;  # the column names
    push @blocks, ['table', @rows];
    next;
  }
  if ($line =~ /^- (.*)$/) {
    my @items;
    while ($i < @lines && $lines[$i] =~ /^(- |  )(.*)$/) {
      if ($1 eq '- ') { push @items, $2; } else { $items[-1] .= " $2"; }
      ++$i;
    }
    push @blocks, ['list', @items];
    next;
  }
  if ($i + 1 < @lines && $lines[$i + 1] =~ /^: (.*)$/) {
    my $term = $line;
    my $text = $1;
    $i += 2;
    while ($i < @lines && $lines[$i] =~ /^  (.*)$/) { $text .= " $1"; ++$i; }
    push @blocks, ['definition', $term, $text];
    next;
  }
  my $text = $line;
  ++$i;
  while ($i < @lines && $lines[$i] !~ /^\s*$/ && $lines[$i] !~ /^(#|```|\||- )/) {
    $text .= " $lines[$i++]";
  }
  push @blocks, ['paragraph', $text];
}

my $out = '';

if ($format eq 'man') {
  sub Roff {
    my ($text, $code) = @_;
    $text =~ s/\\/\\e/g;
    $text =~ s/-/\\-/g if $code;
    $text =~ s/"/\\(dq/g;
    $text =~ s/([^\x00-\x7f])/sprintf('\\[u%04X]', ord $1)/ge;
    return $text;
  }
  sub Inline {
    my ($text) = @_;
    my $result = '';
    for my $part (split /(`[^`]*`)/, $text) {
      if ($part =~ /^`(.*)`$/) { $result .= '\fB' . Roff($1, 1) . '\fR'; }
      else { $result .= Roff($part, 0); }
    }
    $result =~ s/^([.'])/\\&$1/;
    return $result;
  }
  my $title = $blocks[0][2];
  shift @blocks;
  my ($name, $summary) = split / - /, $title, 2;
  $out .= ".TH \U$name\E 1 \"\" \"$name $version\" \"User Commands\"\n";
  $out .= ".SH NAME\n$name \\- " . Roff($summary, 0) . "\n.SH SYNOPSIS\n.B $name\n";
  my $afterHeading = 0;
  for my $block (@blocks) {
    my ($kind, @data) = @$block;
    if ($kind eq 'heading') {
      $out .= ($data[0] == 2 ? ".SH " . uc(Roff($data[1], 0)) . "\n" : '.SS ' . Inline($data[1]) . "\n");
      $afterHeading = 1;
      next;
    }
    $out .= ".PP\n" if ($kind eq 'paragraph' || $kind eq 'code') && !$afterHeading;
    $afterHeading = 0;
    if ($kind eq 'paragraph') {
      $out .= Inline($data[0]) . "\n";
    } elsif ($kind eq 'code') {
      $out .= ".RS 4\n.nf\n";
      $out .= '\&' . Roff($_, 1) . "\n" for @data;
      $out .= ".fi\n.RE\n";
    } elsif ($kind eq 'list') {
      $out .= ".IP \\(bu 2\n" . Inline($_) . "\n" for @data;
    } elsif ($kind eq 'table') {
      $out .= ".TP\n.B " . Roff($_->[0], 1) . "\n" . Inline($_->[1]) . "\n" for @data;
    } elsif ($kind eq 'definition') {
      my $term = $data[0];
      $term =~ s/`//g;
      $out .= ".TP\n.I " . Roff($term, 1) . "\n" . Inline($data[1]) . "\n";
    }
  }
} else {
  # Words wrapped at $width, the first line after $first, the others after $rest.
  sub Wrap {
    my ($text, $first, $rest) = @_;
    $text =~ s/`//g;
    my @words = split ' ', $text;
    my $result = '';
    my $line = $first;
    my $empty = 1;
    for my $word (@words) {
      if (!$empty && length($line) + 1 + length($word) > $width) {
        $result .= "$line\n";
        $line = $rest;
        $empty = 1;
      }
      $line .= ($empty ? '' : ' ') . $word;
      $empty = 0;
    }
    return $result . "$line\n";
  }
  my $first = 1;
  for my $block (@blocks) {
    my ($kind, @data) = @$block;
    $out .= "\n" unless $first;
    $first = 0;
    if ($kind eq 'heading') {
      my $text = $data[1];
      $text =~ s/`//g;
      my $rule = $data[0] == 1 ? '=' : '-';
      $text = uc $text if $data[0] == 2;
      $out .= "$text\n" . ($rule x length $text) . "\n";
    } elsif ($kind eq 'paragraph') {
      $out .= Wrap($data[0], '', '');
    } elsif ($kind eq 'code') {
      $out .= ($_ eq '' ? "\n" : "    $_\n") for @data;
    } elsif ($kind eq 'list') {
      $out .= Wrap($_, '  - ', '    ') for @data;
    } elsif ($kind eq 'table') {
      my $keyWidth = 0;
      for (@data) { $keyWidth = length $_->[0] if length $_->[0] > $keyWidth; }
      for (@data) {
        my $key = $_->[0];
        $key =~ s/`//g;
        $out .= Wrap($_->[1], sprintf('  %-*s  ', $keyWidth, $key), ' ' x ($keyWidth + 4));
      }
    } elsif ($kind eq 'definition') {
      my $term = $data[0];
      $term =~ s/`//g;
      $out .= "  $term\n" . Wrap($data[1], '      ', '      ');
    }
  }
}

if ($host eq 'dos') {
  die "the DOS guide is text\n" unless $format eq 'text';
  my $number = 0;
  for my $line (split /\n/, $out) {
    ++$number;
    die "line $number of the DOS guide is longer than 80 columns: $line\n" if length $line > 80;
  }
  $out = encode('cp437', $out, sub {
    die sprintf("U+%04X has no code page 437 character (the DOS guide)\n", shift);
  });
  binmode STDOUT;
} elsif ($host eq 'windows' && $format eq 'text') {
  # UTF-16 with its byte order mark: Notepad reads it, and so does type in a Command Prompt of
  # any code page, glyphs and all.
  binmode STDOUT, ':raw:encoding(UTF-16LE)';
  $out = "\x{FEFF}$out";
} else {
  binmode STDOUT, ':encoding(UTF-8)';
}
$out =~ s/\n/\r\n/g if $crlf;
print $out;
