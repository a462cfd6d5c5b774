# Makes the runtime and settings folders of the window's tests afresh: empty, and the runtime
# folder private to the user as the desktop requires.
file(REMOVE_RECURSE ${HOME_DIR})
file(MAKE_DIRECTORY ${HOME_DIR}/runtime ${HOME_DIR}/config)
file(CHMOD ${HOME_DIR}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
