# The Debian package (cpack -G DEB, or scripts/package.sh): both programs and
# everything `install` puts under /usr. The FFmpeg libraries are loaded by
# name at run time, so no tool can see them: the dependencies are written out.

set(QNB_DOC_DIR share/doc/quenbrel)
set(QNB_CHANGELOG_GZ ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${QNB_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${CMAKE_CURRENT_LIST_DIR}/changelog
          ${QNB_CHANGELOG_GZ}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
  VERBATIM)
add_custom_target(quenbrel-changelog ALL DEPENDS ${QNB_CHANGELOG_GZ})
add_dependencies(quenbrel-cli quenbrel-changelog)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${QNB_CHANGELOG_GZ} DESTINATION ${QNB_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenbrel)
set(CPACK_PACKAGE_VENDOR Halvorix)
set(CPACK_PACKAGE_CONTACT "Halvorix <support@halvorix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "make audio files smaller by re-encoding them")
set(CPACK_PACKAGE_DESCRIPTION
    "Quenbrel compresses audio files, and the sound of video files, into MP3,\n\
OGG, AAC, WMA, AMR, Opus, FLAC, M4A or the source's own format, with a chosen\n\
sampling rate, channels, bit rate and an optional cut, many files at once.\n\
It comes as a window program (quenbrel) and a command-line program\n\
(quenbrel-cli) with the same engine.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.halvorix.example/quenbrel)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# Debian 12: the C++ runtime and Qt 6 the programs link, the FFmpeg 5.1
# libraries the loader opens, the extra codecs, and Qt's platform and SVG
# plugins without which the window shows nothing or no icons.
set(QNB_DEB_DEPENDS
    "libc6 (>= 2.36)" "libstdc++6 (>= 12)" "libgcc-s1 (>= 3.0)"
    "libqt6core6 (>= 6.4.0)" "libqt6network6 (>= 6.4.0)"
    "libavcodec59 (>= 7:5.1)" "libavformat59 (>= 7:5.1)" "libavfilter8 (>= 7:5.1)"
    "libavutil57 (>= 7:5.1)" "libswresample4 (>= 7:5.1)" "libswscale6 (>= 7:5.1)"
    "libavdevice59 (>= 7:5.1)"
    "libavcodec-extra")
if(TARGET quenbrel)
  list(APPEND QNB_DEB_DEPENDS
       "libqt6gui6 (>= 6.4.0)" "libqt6widgets6 (>= 6.4.0)" "libqt6dbus6 (>= 6.4.0)"
       "libqt6svg6 (>= 6.4.0)" "qt6-qpa-plugins")
endif()
list(JOIN QNB_DEB_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus-user-session | dbus-x11")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "parallel")

include(CPack)
