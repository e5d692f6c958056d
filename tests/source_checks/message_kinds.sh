#!/usr/bin/env bash
# A message's kind is a MessageKind (app/features/messages/data/message_kind.h)
# and a device's kind a SensorKind, DetectorKind, CoverKind, DeviceType or
# DeviceConfigType, so that a new kind is a change the compiler walks: the
# app is built with -Werror, and -Wswitch stops the build at every switch
# over a kind that does not name the new value. A `default:` in such a
# switch hides it from the compiler, so every kind is named instead. This
# fails with each switch over one of these kinds that has a default.
#   message_kinds.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: message_kinds.sh SOURCE_DIR}
cd "$src"

find app -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z | xargs -0 -r perl -e '
use strict; use warnings;
sub blank { my $s = shift; $s =~ s/[^\n]/ /g; return $s; }
# The index of the bracket that closes the one at $i.
sub closing {
  my ($s, $i, $open, $close) = @_;
  my $depth = 0;
  for (my $j = $i; $j < length $s; ++$j) {
    my $c = substr($s, $j, 1);
    ++$depth if $c eq $open;
    if ($c eq $close) { --$depth; return $j if $depth == 0; }
  }
  return length($s) - 1;
}
my $kinds = qr/\b(MessageKind|SensorKind|DetectorKind|CoverKind|DeviceType|DeviceConfigType)\b/;
my $found = 0;
for my $file (@ARGV) {
  open(my $fh, "<", $file) or die "$file: $!";
  local $/;
  my $s = <$fh>;
  close $fh;
  next unless $s =~ $kinds;
  # Comments, texts and characters say nothing about the code.
  $s =~ s{(//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\x27(?:\\.|[^\x27\\\n])*\x27)}{blank($1)}gse;
  # Every switch with the span of its body.
  my @switches;
  while ($s =~ /\bswitch\s*\(/g) {
    my $at = $-[0];
    my $paren = closing($s, $+[0] - 1, "(", ")");
    my $brace = index($s, "{", $paren);
    next if $brace < 0;
    push @switches, [$at, $brace, closing($s, $brace, "{", "}")];
  }
  for my $sw (@switches) {
    my ($at, $from, $to) = @$sw;
    my $body = substr($s, $from, $to - $from + 1);
    # The cases of a switch inside this one are its own.
    for my $inner (@switches) {
      next if $inner->[0] <= $from || $inner->[2] > $to;
      substr($body, $inner->[0] - $from, $inner->[2] - $inner->[0] + 1) = blank(substr($s, $inner->[0], $inner->[2] - $inner->[0] + 1));
    }
    next unless $body =~ /\bcase\s+${kinds}::/;
    my $kind = $1;
    next unless $body =~ /\bdefault\s*:/;
    my $line = 1 + (substr($s, 0, $at) =~ tr/\n//);
    print "$file:$line: a switch over a $kind with a default; name every kind so that a new one stops the build here\n";
    $found = 1;
  }
}
exit $found;
'
