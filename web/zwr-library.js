// Functions of the planner's code that the page gives its own way (linked
// with --js-library).
//
// fd_sync: Emscripten's own stores the whole directory to IndexedDB and
// suspends the program meanwhile. The page stores the directory itself each
// time the planner waits for a key (zwr-page.js, one transaction), so a sync
// has nothing left to do here; it must not suspend, as the settings panel
// writes the settings (zwr-settings' atomic write, with its sync) while the
// planner is suspended waiting for a key.
mergeInto(LibraryManager.library, {
  fd_sync__deps: ['$SYSCALLS'],
  fd_sync: function (fd) {
    try {
      SYSCALLS.getStreamFromFD(fd);
      return 0;
    } catch (e) {
      if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
      return e.errno;
    }
  },
});
