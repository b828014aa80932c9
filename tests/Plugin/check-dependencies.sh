#!/bin/sh
# check-dependencies.sh LIBRARY: the plug-in library depends on the C library and, for the editor's
# windows, the X11 client libraries alone. Its dynamic dependencies (NEEDED) are glibc's C library,
# its math and vector math libraries and the loader, libX11 and libXext; every symbol it takes from
# outside is a versioned glibc symbol or one that libX11 or libXext (as the loader finds them)
# defines, so that nothing of it can be bound to another library of the host. Anything else is
# listed and the check fails.
library="$1"
status=0

needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "NEEDED: $(echo $needed)"
x11=""
for name in $needed; do
  case "$name" in
    libc.so.6 | libm.so.6 | libmvec.so.1 | ld-linux-x86-64.so.2) ;;
    libX11.so.6 | libXext.so.6)
      path=$(ldd "$library" | awk -v n="$name" '$1 == n {print $3}')
      if [ -z "$path" ] || [ ! -f "$path" ]; then
        echo "not found by the loader: $name"
        status=1
      else
        x11="$x11 $path"
      fi ;;
    *) echo "not part of the C library or the X11 client libraries: $name"; status=1 ;;
  esac
done
x11_symbols=$(for path in $x11; do nm -D --defined-only "$path" | awk '{print $NF}'; done | sort -u)

# The undefined dynamic symbols without a glibc version. Weak ones are let pass only for the C
# run-time's profiling hook and the transactional-memory library (_ITM_*, and the transactional
# clones _ZGTt* of the C++ library), which the C++ library and the C run-time refer to weakly and
# use only inside memory transactions, which the library never starts. Others must come from the
# X11 client libraries.
foreign=$(nm -D --undefined-only "$library" |
          awk '$2 !~ /@GLIBC_/ && !($1 == "w" && $2 ~ /^(__gmon_start__|_ITM_|_ZGTt)/) {print $2}')
for symbol in $foreign; do
  if [ -n "$x11_symbols" ] && echo "$x11_symbols" | grep -qx "$symbol"; then continue; fi
  echo "taken from outside the C library and the X11 client libraries: $symbol"
  status=1
done
exit $status
