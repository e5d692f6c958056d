#!/bin/sh
# Stands in for Python: names its process, then waits to be stopped.
echo "pid $$"
exec sleep 600
