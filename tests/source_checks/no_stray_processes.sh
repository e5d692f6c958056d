#!/usr/bin/env bash
# Every program that app/ and tools/ start goes through ChildProcess
# (app/core/runtime/child_process.h), which makes it end with us. This fails
# on any other way to start one: a QProcess of its own (also when its
# declaration runs over two lines), QProcess's static starters, a start or a
# child modifier on ChildProcess::process() (that would drop the death
# signal), a way to a changeable QProcess out of ChildProcess, and the C,
# GLib and platform calls that spawn.
#   no_stray_processes.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: no_stray_processes.sh SOURCE_DIR}
cd "$src"

find app tools -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' \) \
  ! -path app/core/runtime/child_process.h ! -path app/core/runtime/child_process.cpp -print0 |
  sort -z | xargs -0 perl -e '
my @checks = (
  ["a QProcess object", qr/\bQProcess\s+[A-Za-z_]\w*\s*[;({=]/],
  ["a QProcess made here",
   qr/\bnew\s+QProcess\b|\bmake_(?:unique|shared)\s*<\s*QProcess\s*>|\b(?:unique_ptr|shared_ptr|QScopedPointer|QPointer|optional)\s*<\s*QProcess\s*>/],
  ["a class that is a QProcess", qr/:\s*(?:public|protected|private)?\s*QProcess\b\s*[{,]/],
  ["a static QProcess starter", qr/\bQProcess\s*::\s*(?:startDetached|execute)\b/],
  ["a start on the QProcess of a ChildProcess",
   qr/\bprocess\(\)\s*\.\s*(?:start|startCommand|startDetached|open)\s*\(|\bqCoro\s*\([^)]*\)\s*\.\s*start\s*\(/],
  ["a child modifier of its own", qr/\bsetChildProcessModifier\b/],
  ["a changeable QProcess taken from a ChildProcess",
   qr/\bQProcess\s*[&*]\s*[A-Za-z_]\w*\s*=\s*[^;]*\bprocess\(\)|const_cast\s*<\s*QProcess\s*[&*]/],
  ["a GLib spawn", qr/\bg_spawn_\w+\s*\(|\bg_subprocess_\w+\s*\(|\bGSubprocess\b/],
  ["a C or platform spawn",
   qr/\bstd::system\s*\(|(?<![\w>:])::system\s*\(|(?:^|[=(!,;]|\breturn)\s*system\s*\(|\bpopen\s*\(|\bposix_spawnp?\s*\(|\bv?fork\s*\(|\bexec(?:l|lp|le|v|vp|vpe|ve)\s*\(|\bCreateProcess(?:AsUser)?[AW]?\s*\(|\bShellExecute(?:Ex)?[AW]?\s*\(|\b_?spawn[lv]p?e?\s*\(/],
);
my $found = 0;
for my $file (@ARGV) {
  open(my $in, "<", $file) or die "$file: $!";
  my $block = 0;
  my $before = "";
  while (my $line = <$in>) {
    # Comments say what they like.
    if ($block) { next unless $line =~ s{^.*?\*/}{}; $block = 0; }
    $line =~ s{/\*.*?\*/}{}g;
    $block = 1 if $line =~ s{/\*.*$}{};
    $line =~ s{//.*$}{};
    # A declaration may run over two lines: a line is also read after the
    # end of the one before it when that one did not end a statement.
    (my $rest = $line) =~ s/\s+$//;
    my $joined = $before eq "" ? "" : "$before $rest";
    $before = ($rest =~ /[;{}]$/ || $rest eq "") ? "" : $rest;
    for my $check (@checks) {
      next unless $line =~ $check->[1] || ($joined ne "" && $joined =~ $check->[1]);
      chomp(my $text = $line);
      $text =~ s/^\s+//;
      print "$file:$.: $check->[0], not through ChildProcess: $text\n";
      $found = 1;
    }
  }
}
exit $found;
' || {
  echo "Start child programs with ChildProcess (app/core/runtime/child_process.h)."
  exit 1
}
# ChildProcess hands out its QProcess only to look at.
if grep -nE '^[[:space:]]*QProcess[[:space:]]*[&*][[:space:]]*process[[:space:]]*\(' app/core/runtime/child_process.h; then
  echo "app/core/runtime/child_process.h: ChildProcess::process() must give a const view of its QProcess"
  exit 1
fi
echo "no child program started outside ChildProcess"
