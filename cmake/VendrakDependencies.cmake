# Every outside library comes from Debian; see scripts/setup.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
pkg_check_modules(ACE REQUIRED IMPORTED_TARGET ACE)
pkg_check_modules(LIBUNWIND REQUIRED IMPORTED_TARGET libunwind)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)

if(VENDRAK_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(VENDRAK_BENCH)
  find_package(benchmark REQUIRED)
endif()
