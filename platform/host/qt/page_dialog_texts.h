#pragma once
// The texts of the boxes a page opens: its script dialogs, the leave-page
// question, the sign-in a site or a proxy asks for, and the upload chooser.
// `{site}` stands for the site's host (with its port when it has one of its
// own), `{proxy}` for the proxy's.

namespace parvello::host::qt::page_texts {

// A page without a host (a file, a `data:` address) is named this way.
inline constexpr const char* kThisPage = "This page";
// Above the page's own words in an alert, a confirm and a prompt.
inline constexpr const char* kSays = "{site} says";
inline constexpr const char* kOk = "OK";

inline constexpr const char* kLeaveQuestion = "Leave this page?";
inline constexpr const char* kLeaveDetail = "Changes you made may not be saved.";
inline constexpr const char* kLeave = "Leave";
inline constexpr const char* kStay = "Stay";

inline constexpr const char* kSignInTitle = "Sign in to {site}";
inline constexpr const char* kSiteAsks = "{site} asks for a name and password.";
inline constexpr const char* kProxySignInTitle = "Sign in to the proxy {proxy}";
inline constexpr const char* kProxyAsks = "The proxy {proxy} asks for a name and password to reach {site}.";
// Above the realm, which is the server's own text.
inline constexpr const char* kServerSays = "The server says:";
inline constexpr const char* kName = "Name";
inline constexpr const char* kPassword = "Password";
inline constexpr const char* kSignIn = "Sign in";
inline constexpr const char* kCancel = "Cancel";

inline constexpr const char* kUploadFolder = "Select folder to upload";
// The first of a file input's filters when it accepts several types.
inline constexpr const char* kAcceptedTypes = "Accepted types";

}  // namespace parvello::host::qt::page_texts
