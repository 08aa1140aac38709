# Part of the install (dist/CMakeLists.txt sets the quillo_* variables before it): writes the
# manual page from its template with the helper's folder under this install's prefix, which is
# the package's when cpack installs, compresses it as Debian keeps manual pages (no time stamp),
# and installs it.

# A folder of GNUInstallDirs (relative to the prefix, or absolute) as a full path.
function(quillo_full_path folder result)
    if(IS_ABSOLUTE "${folder}")
        set(${result} "${folder}" PARENT_SCOPE)
    else()
        set(${result} "${CMAKE_INSTALL_PREFIX}/${folder}" PARENT_SCOPE)
    endif()
endfunction()

quillo_full_path("${quillo_libexecdir}" libexecdir)
set(QUILLO_HELPER_DIR "${libexecdir}/quillo")
configure_file("${quillo_manual_template}" "${quillo_manual_dir}/quillo.1" @ONLY)
execute_process(COMMAND gzip -9nc quillo.1 OUTPUT_FILE quillo.1.gz
    WORKING_DIRECTORY "${quillo_manual_dir}" COMMAND_ERROR_IS_FATAL ANY)
quillo_full_path("${quillo_mandir}" mandir)
file(INSTALL "${quillo_manual_dir}/quillo.1.gz" DESTINATION "${mandir}/man1")
