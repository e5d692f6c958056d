#!/usr/bin/env bash
# Every D-Bus daemon a test starts is a private one (tests/support/
# private_bus.h in code, support/scripts/with_private_bus.sh around a
# binary), whose configuration has no service folders: a daemon started any
# other way reads the machine's and starts whatever is installed there (a
# desktop portal) when a test calls a name nobody owns yet. This fails on
# any other start of dbus-daemon, dbus-run-session or dbus-launch in tests/
# (one given private_bus.conf is a private bus too).
#   private_buses.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: private_buses.sh SOURCE_DIR}
cd "$src"

find tests -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.sh' -o -name 'CMakeLists.txt' -o -name '*.cmake' \) \
  ! -path tests/support/private_bus.cpp ! -path tests/support/scripts/with_private_bus.sh \
  ! -path tests/source_checks/private_buses.sh -print0 |
  sort -z | xargs -0 perl -e '
my $found = 0;
for my $file (@ARGV) {
  my $code = $file =~ /\.(cpp|h)$/;
  open(my $in, "<", $file) or die "$file: $!";
  while (my $line = <$in>) {
    # Comments say what they like.
    if ($code) { $line =~ s{//.*$}{}; } else { $line =~ s{(^|\s)#.*$}{}; }
    # In code the program is a string; in scripts and CMake, a word.
    my $start = $code ? qr/"dbus-(?:daemon|run-session|launch)\b/ : qr/(?<![\w\/.-])dbus-(?:daemon|run-session|launch)\b/;
    next unless $line =~ $start;
    # A daemon given the private configuration is a private one.
    next if $line =~ /--config-file=\S*private_bus\.conf\b/;
    chomp(my $text = $line);
    $text =~ s/^\s+//;
    print "$file:$.: a D-Bus daemon of its own: $text\n";
    $found = 1;
  }
}
exit $found;
' || {
  echo "Start test buses with PrivateBus (tests/support/private_bus.h) or with_private_bus.sh."
  exit 1
}
echo "every test bus is a private one"
