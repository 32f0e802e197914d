# Every library the build stands on, each found once and exposed as one imported target.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Quick Qml OpenGL Svg)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)

find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
if(REELIX_TESTS)
    find_package(GTest REQUIRED)
endif()
if(REELIX_BENCH)
    find_package(benchmark REQUIRED)
endif()

pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(EXIF REQUIRED IMPORTED_TARGET libexif)
pkg_check_modules(XML REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample libswscale)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(ASS REQUIRED IMPORTED_TARGET libass)
# The media libraries come into a process when it first plays, decodes or renders, the HTTP and secret-service
# libraries when it first asks the network or the keychain; none of them (nor the libraries they depend on) at its
# launch, and none into the scope where every later library looks up its symbols. GLib, which the secret service
# names, stays linked: Qt loads it at launch.
include(${CMAKE_CURRENT_LIST_DIR}/LoadOnFirstUse.cmake)
reelix_load_on_first_use(NAME reelix_libraries_on_first_use
    TARGETS PkgConfig::FFMPEG PkgConfig::SDL2 PkgConfig::ASS PkgConfig::CURL PkgConfig::SECRET
    KEEP_LINKED "^libglib-2\\.0\\.")
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
