# The Debian package: cpack -G DEB in the build folder (scripts/pacote.sh builds and checks it).
# The program and its schemas live in /usr/lib/vorn-brelvin, started through /usr/bin/vorn-brelvin, which
# gives each user a demo company under their own data folder when the machine has no configuration of its
# own. The stand-in authority is a test and demonstration tool and stays out.
set(vorn_pacote ${CMAKE_CURRENT_LIST_DIR})
set(vorn_lib lib/vorn-brelvin)
set(vorn_share share/vorn-brelvin)

install(TARGETS VornBrelvin RUNTIME DESTINATION ${vorn_lib})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/schemas/ DESTINATION ${vorn_lib}/schemas)
install(PROGRAMS ${vorn_pacote}/vorn-brelvin DESTINATION bin)
install(FILES ${vorn_pacote}/vorn-brelvin.desktop DESTINATION share/applications)
install(FILES ${vorn_pacote}/vorn-brelvin.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/db/schema.sql ${PROJECT_SOURCE_DIR}/db/demo.sql DESTINATION ${vorn_share}/db)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/db/build-db.sh DESTINATION ${vorn_share}/db)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/servidor.sh ${PROJECT_SOURCE_DIR}/scripts/backup.sh
        DESTINATION ${vorn_share}/scripts)
install(FILES ${PROJECT_SOURCE_DIR}/scripts/common.sh DESTINATION ${vorn_share}/scripts)
# Shipped, never enabled by the package: the technician turns them on (README, "Vários terminais").
set(vorn_units ${vorn_pacote}/vorn-brelvin-backup.service ${vorn_pacote}/vorn-brelvin-backup.timer)
if(TARGET VornBrelvin-pedidos)
    install(TARGETS VornBrelvin-pedidos RUNTIME DESTINATION ${vorn_lib})
    list(APPEND vorn_units ${vorn_pacote}/vorn-brelvin-pedidos.service)
endif()
install(FILES ${vorn_units} DESTINATION /lib/systemd/system)

# Documentation as Debian wants it: compressed man page and changelog, the copyright file.
configure_file(${vorn_pacote}/changelog ${CMAKE_BINARY_DIR}/pacote/changelog.Debian @ONLY)
foreach(arquivo vorn-brelvin.1 changelog.Debian)
    if(arquivo STREQUAL "vorn-brelvin.1")
        set(origem ${vorn_pacote}/${arquivo})
    else()
        set(origem ${CMAKE_BINARY_DIR}/pacote/${arquivo})
    endif()
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/pacote/${arquivo}.gz
        COMMAND gzip -9nc ${origem} > ${CMAKE_BINARY_DIR}/pacote/${arquivo}.gz
        DEPENDS ${origem} VERBATIM)
    list(APPEND vorn_docs ${CMAKE_BINARY_DIR}/pacote/${arquivo}.gz)
endforeach()
add_custom_target(vorn_pacote_docs ALL DEPENDS ${vorn_docs})
install(FILES ${CMAKE_BINARY_DIR}/pacote/vorn-brelvin.1.gz DESTINATION share/man/man1)
install(FILES ${CMAKE_BINARY_DIR}/pacote/changelog.Debian.gz ${vorn_pacote}/copyright
        DESTINATION share/doc/vorn-brelvin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorn-brelvin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Vorn Brelvin <suporte@vorn-brelvin.com.br>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ponto de venda para restaurantes, bares e lanchonetes")
set(CPACK_PACKAGE_DESCRIPTION
    "Quadro de mesas e comandas, pedidos com adicionais e observações, tickets\n\
de produção, entregas, fechamento de contas com taxa de serviço, couvert,\n\
descontos e várias formas de pagamento, e a gravação das vendas com estoque,\n\
caixa e contas a receber em um banco Firebird compartilhado com a retaguarda.\n\
Inclui as cópias de segurança noturnas e o script que prepara o servidor do\n\
banco de dados.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not say: the database driver Qt loads by name, the embedded engine and its tools
# (the demo company is built on first start, backups use gbak), the dialogs in Portuguese, the time zones.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-ibase, firebird3.0-server-core, firebird3.0-utils, qt6-translations-l10n, tzdata, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server, p7zip-full")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
