# Every library comes from Debian's archive; scripts/setup.sh installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(ICU 70 REQUIRED COMPONENTS uc i18n)
find_package(fmt REQUIRED)

pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-shm xcb-composite xcb-randr xcb-xfixes xcb-damage)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswscale)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(LEPTONICA REQUIRED IMPORTED_TARGET lept)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
# libyuv ships no pkg-config file.
find_path(LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(LIBYUV_LIBRARY yuv REQUIRED)
add_library(Libyuv::libyuv UNKNOWN IMPORTED)
set_target_properties(Libyuv::libyuv PROPERTIES IMPORTED_LOCATION "${LIBYUV_LIBRARY}"
                                                INTERFACE_INCLUDE_DIRECTORIES "${LIBYUV_INCLUDE_DIR}")

if(HALVEX_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(HALVEX_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
