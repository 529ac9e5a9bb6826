// The page question asked before a tab is released: true only when the page
// is fully loaded, plays and streams nothing, has no element editable in
// place and no form field changed from its default. Sent to the page as it
// stands here, byte for byte.
#pragma once

#include <string_view>

namespace parvello {

inline constexpr std::string_view kReleaseProbeScript =
    R"JS((() => { if (document.readyState !== 'complete') return false; if ([...document.querySelectorAll('audio,video')].some(m => !m.paused || m.srcObject)) return false; if (document.querySelector('[contenteditable=true]')) return false; return ![...document.querySelectorAll('input,textarea,select')].some(e => e.tagName === 'SELECT' ? [...e.options].some(o => o.selected !== o.defaultSelected) : (e.type === 'checkbox' || e.type === 'radio') ? e.checked !== e.defaultChecked : e.value !== e.defaultValue); })())JS";

}  // namespace parvello
