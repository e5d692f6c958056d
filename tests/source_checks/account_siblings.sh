#!/usr/bin/env bash
# A service of the account session reaches the other services of its
# account through the session that built it (`m_session->get<Y>()`, from
# the key it was made with), never through `Y::instance()`, which answers
# with whatever session is live when the line runs: after a switch of
# account that is the next account's, and while a session ends it makes a
# new service in the one that is going. This fails with each `Y::instance()`
# of a per-account Y (account_session_services.h names core's, and a
# feature's says so under its class with HALVIX_ACCOUNT_SERVICE) written inside
# the class body or a method `X::...` of a per-account X, itself included.
#   account_siblings.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: account_siblings.sh SOURCE_DIR}
cd "$src"
list=app/core/app_root/account_session_services.h

# The names in the list's X(...) lines, up to the end of its macro, and
# the features' own.
names=$( (awk '/^#define HALVIX_ACCOUNT_SERVICES/ { on = 1; next }
               on { line = $0; sub(/\/\*.*\*\//, "", line)
                    while (match(line, /X\([A-Za-z_][A-Za-z_0-9]*\)/)) {
                      print substr(line, RSTART + 2, RLENGTH - 3); line = substr(line, RSTART + RLENGTH) }
                    if ($0 !~ /\\[ \t]*$/) exit }' "$list" 2>/dev/null
          grep -rhoE --include='*.h' --include='*.cpp' '^HALVIX_ACCOUNT_SERVICE\([A-Za-z_][A-Za-z_0-9]*\)' app |
            sed 's/^HALVIX_ACCOUNT_SERVICE(//; s/)$//') | sort -u | paste -sd'|' -)
if [ -z "$names" ]; then
  echo "$list: no per-account services found in HALVIX_ACCOUNT_SERVICES"
  exit 1
fi

# A service made of parts, each a base class of the next (the call manager),
# is all of them: a base that only one class of app/ derives from belongs
# to that class, so the bases of a per-account service count as it.
bases=$(grep -rhE '^[ \t]*(class|struct)[ \t]+[A-Za-z_][A-Za-z_0-9]*([ \t]+final)?[ \t]*:[^:][^;{]*(\{.*)?$' app --include='*.h' --include='*.cpp' |
  sed -E 's/^[ \t]*(class|struct)[ \t]+([A-Za-z_0-9]+)([ \t]+final)?[ \t]*:([^{]*).*/\2 \4/' |
  awk '{ for (i = 2; i <= NF; i++) { b = $i; gsub(/[,{]/, "", b)
         if (b ~ /^(public|protected|private|virtual)$/ || b == "") continue; print $1, b } }')
parts=$(awk -v names="$names" '
  { count[$2]++; base[$1] = base[$1] " " $2 }
  END {
    n = split(names, todo, "|"); for (i = 1; i <= n; i++) seen[todo[i]] = 1
    while (n > 0) {
      c = todo[n--]; k = split(base[c], bs, " ")
      for (j = 1; j <= k; j++) if (count[bs[j]] == 1 && !(bs[j] in seen)) { seen[bs[j]] = 1; todo[++n] = bs[j]; print bs[j] }
    }
  }' <<<"$bases" | sort -u | paste -sd'|' -)

find app -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z | NAMES="$names" PARTS="$parts" xargs -0 -r perl -e '
use strict; use warnings;
my $names = $ENV{NAMES};
my $owners = $ENV{PARTS} ne "" ? "$names|$ENV{PARTS}" : $names;
sub blank { my $s = shift; $s =~ s/[^\n]/ /g; return $s; }
my $found = 0;
for my $file (@ARGV) {
  open(my $in, "<", $file) or die "$file: $!";
  local $/; my $src = <$in>; close $in;
  next unless $src =~ /::instance\s*\(/;
  # Comments and literals become blanks of the same length.
  $src =~ s{R"([^(\s]*)\((.*?)\)\1"}{q(R") . blank($1 . "(" . $2 . ")" . $1) . q(")}gse;
  $src =~ s{(//[^\n]*)|(/\*.*?\*/)|("(?:[^"\\\n]|\\.)*")|(\x27(?:[^\x27\\\n]|\\.)+\x27)}{
    defined $1 ? blank($1) : defined $2 ? blank($2) : defined $3 ? q(") . blank(substr($3, 1, -1)) . q(")
                                                                 : "\x27" . blank(substr($4, 1, -1)) . "\x27"
  }gse;
  # Walk the file: `depth` counts braces other than a namespace'"'"'s; at depth 0
  # a head `X::name(` (or `class X ... {`) of a per-account X opens X'"'"'s part,
  # which lasts until its body closes.
  my ($depth, $owner, $head, $inits, $parens, $line, $headAt) = (0, undef, 0, 0, 0, 1, -1);
  my @ns;  # for each open brace: 0 a block, 1 a namespace, 2 a value in an initialiser list
  my $len = length($src);
  for (my $i = 0; $i < $len; $i++) {
    my $c = substr($src, $i, 1);
    if ($c eq "\n") { $line++; next; }
    if ($depth == 0 && $parens == 0 && !defined $owner) {
      my $rest = substr($src, $i, 400);
      if ($c =~ /\w/ && ($i == 0 || substr($src, $i - 1, 1) !~ /[\w:]/)) {
        if ($rest =~ /^($owners)::(?:\w+::)*(?:~?\w+|operator\s*[^\s(]+)\s*\(/) {
          ($owner, $head, $inits, $parens, $headAt) = ($1, 1, 0, 0, $i);
        } elsif ($rest =~ /^(?:class|struct)\s+($owners)\b[^;{()]*\{/) {
          ($owner, $head, $inits, $parens) = ($1, 1, 0, 0);
        }
      }
    }
    # The head of `X& X::instance()` itself is no call.
    if (defined $owner && $i != $headAt && $c =~ /\w/ && ($i == 0 || substr($src, $i - 1, 1) !~ /[\w:]/) &&
        substr($src, $i, 200) =~ /^($names)::instance\s*\(/) {
      print "$file:$line: $owner reaches $1 through $1::instance(); use the session that built it (m_session->get<$1>())\n";
      $found++;
    }
    if ($c eq "(") { $parens++; next; }
    if ($c eq ")") { $parens--; next; }
    if ($c eq ":" && defined $owner && $head && $parens == 0 && $depth == 0) {
      if (substr($src, $i + 1, 1) eq ":" ) { $i++; next; }
      $inits = 1 if substr($src, $i - 1, 1) ne ":";
      next;
    }
    if ($c eq ";" && defined $owner && $head && $depth == 0 && $parens == 0) { $owner = undef; $head = 0; next; }
    if ($c eq "{") {
      my $from = $i > 300 ? $i - 300 : 0;
      my $before = substr($src, $from, $i - $from);
      if ($before =~ /\bnamespace(?:\s+[\w:]+)?\s*$/ || $before =~ /\bextern\s+"\s*"\s*$/) { push @ns, 1; next; }
      # In a constructor'"'"'s initialiser list, `m_x{...}` is a value, not the body.
      if (defined $owner && $head && $depth == 0 && $inits && $before =~ /[\w>]\s*$/) { push @ns, 2; next; }
      push @ns, 0;
      $depth++;
      $head = 0 if $depth == 1;
      next;
    }
    if ($c eq "}") {
      my $kind = pop @ns;
      next if !defined $kind || $kind;
      $depth--;
      $owner = undef if $depth == 0 && !$head;
    }
  }
}
exit($found ? 1 : 0);
' && exit 0
echo "   <- a per-account service keeps the session from its key and gets its siblings there"
exit 1
