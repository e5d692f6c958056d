#!/bin/sh
# Stands in for Python: prints 600 numbered lines and fails with exit code 3.
i=1
while [ "$i" -le 600 ]; do
  echo "line $i"
  i=$((i + 1))
done
exit 3
