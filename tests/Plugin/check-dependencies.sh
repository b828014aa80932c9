#!/bin/sh
# check-dependencies.sh LIBRARY: the plug-in library depends on the C library alone. Its dynamic
# dependencies (NEEDED) are glibc's C library, its math library and the loader, and every symbol it
# takes from outside is a versioned glibc symbol, so that nothing of it can be bound to another
# library of the host. Anything else is listed and the check fails.
library="$1"
status=0

needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "NEEDED: $(echo $needed)"
for name in $needed; do
  case "$name" in
    libc.so.6 | libm.so.6 | ld-linux-x86-64.so.2) ;;
    *) echo "not part of the C library: $name"; status=1 ;;
  esac
done

# The undefined dynamic symbols without a glibc version. Only weak ones are let pass, and only those
# of the C run-time's profiling hook and of the transactional-memory library (_ITM_*, and the
# transactional clones _ZGTt* of the C++ library), which the C++ library and the C run-time refer
# to weakly and use only inside memory transactions, which the library never starts.
foreign=$(nm -D --undefined-only "$library" |
          awk '$2 !~ /@GLIBC_/ && !($1 == "w" && $2 ~ /^(__gmon_start__|_ITM_|_ZGTt)/) {print $2}')
for symbol in $foreign; do
  echo "taken from outside the C library: $symbol"
  status=1
done
exit $status
