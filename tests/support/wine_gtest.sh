#!/bin/bash
# wine_gtest.sh WINE PROGRAM ARGS...: runs a test program of the Windows
# build under Wine for CTest. Its listing of test cases (--gtest_list_tests)
# comes with the CR LF line ends of a Windows text stream, and CMake would
# keep the CR in every name: the listing is passed on without it.
set -o pipefail
wine="$1"
shift
case " $* " in
  *" --gtest_list_tests "*) "${wine}" "$@" | tr -d '\r' ;;
  *) exec "${wine}" "$@" ;;
esac
