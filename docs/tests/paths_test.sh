#!/usr/bin/env bash
# The paths the developer documents name are there: every `folder/file` in README.md and
# docs/ARCHITECTURE.md (from the top of the tree; not build/ or a pattern), every link (from the
# document's own folder), and every file of the host table in docs/ARCHITECTURE.md in the host
# folder of its column. Argument: the source directory.
set -euo pipefail
source=$(cd "$1" && pwd)
perl - "$source" README.md docs/ARCHITECTURE.md <<'EOF'
use strict;
use warnings;
use File::Basename qw(dirname);
my ($source, @documents) = @ARGV;
my ($failed, $checked) = (0, 0);
sub Check {
  my ($document, $number, $path) = @_;
  ++$checked;
  return if -e "$source/$path";
  print "$document:$number names $path, which is not there\n";
  $failed = 1;
}
for my $document (@documents) {
  open(my $in, '<', "$source/$document") or die "$document: $!\n";
  my $folder = dirname($document);
  my ($fence, $hostTable, @hostFolders) = (0, 0);
  while (my $line = <$in>) {
    chomp $line;
    if ($line =~ /^```/) { $fence = !$fence; next; }
    next if $fence;
    for my $target ($line =~ /\]\(([^)#]+)\)/g) {
      next if $target =~ m{^[a-z]+://};
      Check($document, $., $folder eq '.' ? $target : "$folder/$target");
    }
    for my $code ($line =~ /`([^`]+)`/g) {
      next unless $code =~ m{^\.?[A-Za-z0-9_.-]+/[A-Za-z0-9_./-]*$};
      next if $code =~ m{^(?:build|\.\./)} || $code =~ m{^[^/]*\.[a-z]+/};  # a build, a URL
      Check($document, $., $code);
    }
    # The host table: its header names the host folders, its cells their files.
    if ($line =~ /^\| Contract .*\|$/) {
      @hostFolders = $line =~ /`(platform\/[a-z]+)\/`/g;
      $hostTable = 1;
      next;
    }
    $hostTable = 0 unless $line =~ /^\|/;
    if ($hostTable && $line !~ /^\|[-|]+\|$/) {
      my @cells = split /(?<!\\)\|/, $line;
      for my $column (0 .. $#hostFolders) {
        my $cell = $cells[$column + 2] // '';
        for my $file ($cell =~ /`([A-Za-z0-9_]+\.(?:cpp|h|S|ld))`/g) {
          Check($document, $., "$hostFolders[$column]/$file");
        }
      }
    }
  }
}
die "no paths found to check\n" unless $checked > 20;
print "$checked paths checked\n" unless $failed;
exit $failed;
EOF
