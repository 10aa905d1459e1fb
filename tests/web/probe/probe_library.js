// The test page's record of the MCI commands (see mci_probe.cpp), and its file system for
// the tests that put a short song in place of a long one.
mergeInto(LibraryManager.library, {
  web_probe_record__deps: ['$FS'],
  web_probe_record: function (command, result) {
    globalThis.brenvaldFS = FS;
    (globalThis.brenvaldMci = globalThis.brenvaldMci || []).push([UTF8ToString(command), result]);
  },
});
