// A shown setting's section is one of the Settings page's sections: the
// row with a section of the set compiles; a misspelt section, or a section
// given as a text, does not. Compiled by the tests of contract/CMakeLists.txt,
// once as it is and once with each refusal defined.
#include "contract/settings_table.h"

namespace parvello {

constexpr auto kRow = setting_rows::flag("memory_saver", &SettingsFile::memory_saver, "enabled",
#if defined(SECTION_MISSPELT)
                                         SettingsSection::Perfromance
#elif defined(SECTION_AS_TEXT)
                                         "performance"
#else
                                         SettingsSection::Performance
#endif
);

static_assert(kRow.key == "memory_saver");

}  // namespace parvello
