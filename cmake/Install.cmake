# `cmake --install`: the program with everything it finds beside itself, and what the
# desktop needs to offer it (a menu entry, icons, the software centre's description) and
# to start it with the session ("-system:startup": it signs in, or ends at once when
# "ConnectAtBoot" is off).
#
# The program looks for its libraries, translations, sounds and flags in its own folder,
# so that folder goes whole under <libdir>/tessaloom, and <bindir>/tessaloom links to the
# program in it.
include(GNUInstallDirs)

set(TL_APP_ID example.tessaloom.TessaLoom)
set(TL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/tessaloom)
set(TL_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/resources/desktop)

# Libraries beside the program: in the sanitizer build the three main ones are shared too.
set(TL_INSTALLED_LIBRARIES tl_web tl_sound tl_keychain tl_upnp tl_archive)
if(TL_SANITIZE)
    list(APPEND TL_INSTALLED_LIBRARIES tl_wire tl_logic tl_ui)
endif()
set_target_properties(tessaloom ${TL_INSTALLED_LIBRARIES} PROPERTIES INSTALL_RPATH "\$ORIGIN")
install(TARGETS tessaloom RUNTIME DESTINATION ${TL_PROGRAM_DIR})
install(TARGETS ${TL_INSTALLED_LIBRARIES} LIBRARY DESTINATION ${TL_PROGRAM_DIR})
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/languages ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/sounds
        ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/blog
        DESTINATION ${TL_PROGRAM_DIR})
if(TL_FLAGS_DIR)
    install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/images DESTINATION ${TL_PROGRAM_DIR})
endif()

# Icons of every size the drawing script makes (resources/scripts/draw_desktop_icons.py).
file(GLOB TL_DESKTOP_ICONS CONFIGURE_DEPENDS ${TL_DESKTOP_DIR}/icons/*.png)
foreach(icon ${TL_DESKTOP_ICONS})
    get_filename_component(size ${icon} NAME_WE)
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${TL_APP_ID}.png)
endforeach()
install(FILES ${TL_DESKTOP_DIR}/${TL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The two entries name the program by its installed path, known only at install time
# (`cmake --install --prefix` may choose another prefix than the configured one). The
# session's autostart folder is /etc/xdg/autostart for the system's own prefix /usr.
install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(TL_INSTALLED_PROGRAM \"\${prefix}/${CMAKE_INSTALL_BINDIR}/tessaloom\")
    if(prefix STREQUAL \"/usr\")
        set(etc /etc)
    else()
        set(etc \"\${prefix}/etc\")
    endif()
    set(program_dir \"\$ENV{DESTDIR}\${prefix}/${TL_PROGRAM_DIR}\")
    set(bin_dir \"\$ENV{DESTDIR}\${prefix}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin_dir}\")
    file(RELATIVE_PATH target \"\${bin_dir}\" \"\${program_dir}/tessaloom\")
    message(STATUS \"Installing: \${bin_dir}/tessaloom -> \${target}\")
    file(CREATE_LINK \"\${target}\" \"\${bin_dir}/tessaloom\" SYMBOLIC)
    configure_file(\"${TL_DESKTOP_DIR}/${TL_APP_ID}.desktop.in\"
                   \"\$ENV{DESTDIR}\${prefix}/${CMAKE_INSTALL_DATADIR}/applications/${TL_APP_ID}.desktop\" @ONLY)
    configure_file(\"${TL_DESKTOP_DIR}/${TL_APP_ID}.autostart.desktop.in\"
                   \"\$ENV{DESTDIR}\${etc}/xdg/autostart/${TL_APP_ID}.desktop\" @ONLY)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${prefix}/${CMAKE_INSTALL_DATADIR}/applications/${TL_APP_ID}.desktop\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${etc}/xdg/autostart/${TL_APP_ID}.desktop\")
")
