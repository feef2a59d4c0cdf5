# The Debian package, made by `cpack -G DEB` in a build configured with
# -DVELMO_INSTALL_LAYOUT=fhs: the same install rules under /usr, plus the files
# Debian asks of every package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmo)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmo maintainers <maintainers@users.noreply.c-seed-cb2d5440.example>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# python3-secretstorage: yt-dlp reads a Chromium-family browser's login cookies through the keyring with it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "yt-dlp, ffmpeg, python3-secretstorage")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The first line is the short description; the rest is the long one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "video and audio downloader for video-sharing sites (视频下载器)
Velmo downloads a video, or only its audio, from a video-sharing site.
Paste a watch-page link or a bare BV or av identifier, pick a folder,
choose video or audio only, and start. Velmo runs yt-dlp for you, shows
live progress (percentage, stream, speed, time left, merging) and keeps
a list of finished downloads.
.
Velmo 从视频网站下载视频或仅下载音频：粘贴链接或 BV / av 号，选择文件夹，
即可看到实时进度，并保留已完成文件的列表。")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

# Debian's documentation files: the copyright, and the changelog compressed the way
# dpkg expects (no name or time stamp inside, so the package builds reproducibly).
set(doc_dir ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${doc_dir}/changelog @ONLY)
add_custom_command(
  OUTPUT ${doc_dir}/changelog.gz
  COMMAND gzip -9nfk ${doc_dir}/changelog
  DEPENDS ${doc_dir}/changelog)
add_custom_command(
  OUTPUT ${doc_dir}/velmo.1.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/velmo.1 ${doc_dir}/velmo.1
  COMMAND gzip -9nf ${doc_dir}/velmo.1
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/velmo.1)
add_custom_target(velmo_package_docs ALL DEPENDS ${doc_dir}/changelog.gz ${doc_dir}/velmo.1.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${doc_dir}/changelog.gz DESTINATION share/doc/velmo)
install(FILES ${doc_dir}/velmo.1.gz DESTINATION share/man/man1)
