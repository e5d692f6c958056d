#!/usr/bin/env bash
# g++ 12 destroys an aggregate made in a statement that awaits twice: a
# braced value (`co_await f({a, b})`, `co_await f(Options{})`) and the
# closure of a lambda that keeps copies (`co_await f([name] {…})`) lose
# their members once at the end of the aggregate's making and again at the
# end of the statement, so a QString in them is freed twice. Values made
# with parentheses (`QString()`, `T(x)`) and named values are destroyed once
# (tests/kit/coroutine_temporaries_test.cpp keeps count). A statement that
# awaits therefore holds no braces and no lambda that captures by value:
# name the value (or the lambda) in a statement of its own and pass that.
# A default argument is made in the caller's statement too, so a coroutine's
# defaults are written with parentheses (`Options options = Options()`).
# This fails with each statement and each default that does otherwise.
#   coroutine_temporaries.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: coroutine_temporaries.sh SOURCE_DIR}
cd "$src"

# The counting test writes each form on purpose.
find app host tests bench tools -type f \( -name '*.cpp' -o -name '*.h' \) \
  ! -path tests/kit/coroutine_temporaries_test.cpp -print0 2>/dev/null |
  sort -z | xargs -0 -r perl -e '
use strict; use warnings;
sub blank { my $s = shift; $s =~ s/[^\n]/ /g; return $s; }
# Is the brace at $i the body of a lambda or a block (not a braced value)?
sub isBody {
  my ($s, $i) = @_;
  my $before = substr($s, 0, $i);
  $before =~ s/\s+$//;
  return $before =~ /(?:\)|\]|\bmutable|\bnoexcept|\boverride|\bfinal|\bconst|\belse|\btry|\bdo|->\s*[\w:<>,\s*&]+)$/;
}
sub matching {
  my ($s, $i) = @_;
  my $d = 0;
  for (my $j = $i; $j < length($s); $j++) {
    my $c = substr($s, $j, 1);
    $d++ if $c eq "{";
    if ($c eq "}") { $d--; return $j if $d == 0 }
  }
  return length($s);
}
my $found = 0;
for my $file (@ARGV) {
  open(my $in, "<", $file) or die "$file: $!";
  local $/; my $src = <$in>; close $in;
  next unless $src =~ /\bQCoro::Task\b|\bco_await\b/;
  # Comments and literals become blanks of the same length.
  $src =~ s{R"([^(\s]*)\((.*?)\)\1"}{q(R") . blank($1 . "(" . $2 . ")" . $1) . q(")}gse;
  $src =~ s{(//[^\n]*)|(/\*.*?\*/)|("(?:[^"\\\n]|\\.)*")|(\x27(?:[^\x27\\\n]|\\.)+\x27)}{
    defined $1 ? blank($1) : defined $2 ? blank($2) : defined $3 ? q(") . blank(substr($3, 1, -1)) . q(")
                                                                 : "\x27" . blank(substr($4, 1, -1)) . "\x27"
  }gse;
  # A default argument is made in the statement that calls: a coroutine takes none in braces.
  while ($src =~ /\bQCoro::Task\s*(<(?:[^<>]|(?1))*>)?\s+[\w:]+\s*(\((?:[^()]|(?2))*\))/g) {
    my ($params, $at) = ($2, $-[2]);
    next unless $params =~ /=\s*(?:[\w:]+(?:\s*<(?:[^<>]|<[^<>]*>)*>)?\s*)?\{/;
    my $line = 1 + (() = substr($src, 0, $at) =~ /\n/g);
    (my $text = $params) =~ s/\s+/ /g;
    print "$file:$line: a braced default argument of a coroutine: ", substr($text, 0, 120), "\n";
    $found++;
  }
  my %seen;
  while ($src =~ /\bco_await\b/g) {
    my $at = $-[0];
    # Back to the start of the statement: a semicolon, or a brace that opens or closes a block.
    my $b = $at - 1;
    for (; $b >= 0; $b--) {
      my $c = substr($src, $b, 1);
      last if $c eq ";";
      if ($c eq "{" || $c eq "}") {
        my $rest = substr($src, $b + 1, index($src . "\n", "\n", $b + 1) - $b - 1);
        last if $rest =~ /^\s*$/ || ($c eq "{" && isBody($src, $b));
      }
    }
    # On to its end.
    my ($e, $p, $br) = ($at, 0, 0);
    for (; $e < length($src); $e++) {
      my $c = substr($src, $e, 1);
      if ($c eq "(" || $c eq "[") { $p++ }
      elsif ($c eq ")" || $c eq "]") { $p--; last if $p < 0 }
      elsif ($c eq "{") { $br++ }
      elsif ($c eq "}") { $br--; last if $br < 0 }
      elsif ($c eq ";" && $p <= 0 && $br == 0) { last }
    }
    my $start = $b + 1;
    next if $seen{$start}++;
    my $stmt = substr($src, $start, $e - $start);
    my $why;
    for (my $i = 0; $i < length($stmt) && !$why; $i++) {
      my $c = substr($stmt, $i, 1);
      if ($c eq "[" && substr($stmt, 0, $i) =~ /(?:^|[(,=?:{]|\breturn)\s*$/ &&
          substr($stmt, $i) =~ /^\[([^\[\]]*)\]\s*(?:\(|\{|mutable\b)/) {
        my $caps = $1;
        my @kept = grep { $_ ne "" && $_ ne "this" && $_ ne "&" && !/^&\s*\w+$/ }
                   map { s/^\s+|\s+$//gr } split /,/, $caps;
        $why = "a lambda that keeps copies ([$caps])" if @kept;
      } elsif ($c eq "{") {
        if (isBody($stmt, $i)) { $i = matching($stmt, $i) } else { $why = "a braced value" }
      }
    }
    next unless $why;
    my $line = 1 + (() = substr($src, 0, $at) =~ /\n/g);
    (my $text = $stmt) =~ s/\s+/ /g;
    $text =~ s/^ //;
    print "$file:$line: $why in a statement that awaits: ", substr($text, 0, 120), "\n";
    $found++;
  }
}
exit($found ? 1 : 0);
' && exit 0
echo "   <- name the value or the lambda in a statement of its own, then pass it"
exit 1
