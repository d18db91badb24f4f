# The last step of the page's build (cmake -DDIR=<build> -DSOURCE=<web> -P):
# the service worker sw.js, whose cache is named for the content hash of the
# files it keeps (a new build is a new cache, and the browser replaces the old
# one with it), and a gzip copy beside each text and code file, which the
# server (web/serve.py) sends to browsers that take it.
set(kept index.html zwr-page.js zwr-screen.js zwr-panel.js manifest.webmanifest zwr.js zwr.wasm zwr.data
    icon-192.png icon-256.png)
set(hashes "")
set(list "")
foreach(name ${kept})
  file(SHA256 ${DIR}/${name} hash)
  string(APPEND hashes "${hash} ${name}\n")
  string(APPEND list "  '${name}',\n")
endforeach()
string(SHA256 all "${hashes}")
string(SUBSTRING "${all}" 0 16 ZWR_CACHE_HASH)
set(ZWR_CACHED_FILES "${list}")
configure_file(${SOURCE}/sw.js.in ${DIR}/sw.js @ONLY)
foreach(name index.html zwr-page.js zwr-screen.js zwr-panel.js manifest.webmanifest zwr.js zwr.wasm zwr.data sw.js)
  execute_process(COMMAND gzip -9 -n -k -f ${DIR}/${name} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${name} failed")
  endif()
endforeach()
