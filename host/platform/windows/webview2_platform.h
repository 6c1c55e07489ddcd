#pragma once
// The Windows backend of DesktopPlatform: a Win32 window hosting WebView2.
// Sketch of the mapping; the implementation follows in webview2_platform.cpp
// once the host is built with mingw.
//
//   open_display           CoInitializeEx(COINIT_APARTMENTTHREADED); always succeeds on a desktop session.
//   check_web_runtime      GetAvailableCoreWebView2BrowserVersionString(nullptr, &version); a failure is
//                          "the WebView2 runtime is missing" (fatal, no dialog).
//   register_app_scheme    CoreWebView2CustomSchemeRegistration("nodara-app") with TreatAsSecure and
//                          HasAuthorityComponent, passed to CreateCoreWebView2EnvironmentWithOptions; requests
//                          arrive in WebResourceRequested (filter "nodara-app://*") and are answered from the
//                          AssetResolver with CreateWebResourceResponse (SHCreateMemStream over the bytes;
//                          the AssetRequest carries the request's Range header and get_Source's page URL, and
//                          an asset with a content_range is answered 206 with that Content-Range).
//   add_start_script       AddScriptToExecuteOnDocumentCreated; the script itself checks location.origin
//                          against the allowed origins because WebView2 has no per-origin allow list.
//   enable_automation      nothing: EdgeDriver attaches through --remote-debugging-port given in the
//                          capabilities (ms:edgeOptions.webviewOptions), not through the host.
//   create_main_window     CreateWindowExW (WS_OVERLAPPEDWINDOW, CW_USEDEFAULT position) sized with
//                          AdjustWindowRectExForDpi so the client area is 1300 x 900 logical pixels;
//                          WM_GETMINMAXINFO enforces 900 x 600. WebView2 controller fills the client area.
//   on_message             WebMessageReceived: TryGetWebMessageAsString + get_Source for the page URL.
//                          There is no reply channel, so PageResponder is empty and the bridge answers with
//                          a script call of __NODARA_INTERNAL__.answer (the start script handles both).
//   on_files_dropped       AllowExternalDrop(FALSE) plus IDropTarget on the host window.
//   evaluate_script        ExecuteScript(source, handler); the handler's Invoke calls `done`, failed or not.
//   page_url               get_Source.
//   focus / unminimize     SetForegroundWindow(hwnd) then, if IsIconic(hwnd), ShowWindow(hwnd, SW_RESTORE);
//                          a hidden window (not IsWindowVisible) is left alone.
//   dialogs                MessageBoxW (MB_ICONINFORMATION/WARNING/ERROR, MB_OK/MB_OKCANCEL/MB_YESNO);
//                          IFileOpenDialog with FOS_PICKFOLDERS / FOS_ALLOWMULTISELECT.
//   post_to_main           a locked queue plus PostMessageW(hwnd, WM_APP_RUN_QUEUE) (order kept).
//   post_to_main_after     SetTimer(hwnd, id, delay) once; WM_TIMER kills the timer and runs the task.
//   release_start_up_memory  release_unchanged_file_pages() for this process (working_set_windows.cpp); the
//                          page's processes belong to the WebView2 runtime: put_MemoryUsageTargetLevel(LOW)
//                          on ICoreWebView2_19 asks them to trim, back to NORMAL once that was sent
//                          (page_bytes stays nullopt: the runtime reports no figure).
//   run / fatal            GetMessageW loop until WM_DESTROY posts WM_QUIT; fatal prints to stderr
//                          (AttachConsole(ATTACH_PARENT_PROCESS)) and ends the loop with exit code 1.
//
// Other host platform pieces on Windows:
//   single instance        a named pipe "\\.\pipe\<identifier>-<user SID>" created with
//                          FILE_FLAG_FIRST_PIPE_INSTANCE and a DACL for the current user only; the second
//                          start writes its JSON launch line and waits for "ok".
//   child processes        CreateProcessW with CREATE_NO_WINDOW, anonymous pipes for stdin/stdout/stderr,
//                          reader threads per stream, WaitForSingleObject for the exit code; kill is
//                          TerminateProcess on the handle kept until the child is waited for.
//   atomic files           temp file in the same folder, FlushFileBuffers, MoveFileExW(MOVEFILE_REPLACE_EXISTING
//                          | MOVEFILE_WRITE_THROUGH) (atomic_file_windows.cpp).
//   user data folder       FOLDERID_RoamingAppData (user_dirs_windows.cpp).
//   start-up memory        working_set_windows.cpp.
//   OS facts               type/platform/family "windows", RtlGetVersion major.minor.build, arch from
//                          GetNativeSystemInfo, exe_extension "exe", eol "\r\n".
#include "platform/desktop_platform.h"
