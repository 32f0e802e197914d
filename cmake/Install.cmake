# `cmake --install` lays out a runnable program with its resources, a desktop entry and an icon.
include(GNUInstallDirs)
if(TARGET reelix)
    install(TARGETS reelix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
foreach(program reelix-devservice reelix-demo-album)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/reelix
    PATTERN "desktop" EXCLUDE)
if(EXISTS ${CMAKE_SOURCE_DIR}/resources/desktop/reelix.desktop)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/reelix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/reelix.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
