#include "platform/host/qt/upload_chooser.h"

#include <gtest/gtest.h>

namespace parvello::host::qt {
namespace {

// A file input's accepted types become the chooser's filters: one for each
// type the desktop knows, all of them first when there are several.
TEST(UploadChooser, AnInputsAcceptedTypesAreItsFilters) {
  EXPECT_EQ(accepted_type_filters({}), QStringList());
  EXPECT_EQ(accepted_type_filters({QStringLiteral("no-type-at-all")}), QStringList());

  const QStringList text = accepted_type_filters({QStringLiteral(".txt")});
  ASSERT_EQ(text.size(), 1);
  EXPECT_TRUE(text[0].endsWith(QStringLiteral("(*.txt)"))) << text[0].toStdString();

  const QStringList two = accepted_type_filters({QStringLiteral(".txt"), QStringLiteral("image/png")});
  ASSERT_EQ(two.size(), 3);
  EXPECT_EQ(two[0], QStringLiteral("Accepted types (*.txt *.png)"));

  const QStringList images = accepted_type_filters({QStringLiteral("image/*")});
  ASSERT_GT(images.size(), 2);
  EXPECT_TRUE(images[0].startsWith(QStringLiteral("Accepted types ("))) << images[0].toStdString();
  EXPECT_TRUE(images[0].contains(QStringLiteral("*.png"))) << images[0].toStdString();
  EXPECT_FALSE(images[0].contains(QStringLiteral("*.txt"))) << images[0].toStdString();
}

}  // namespace
}  // namespace parvello::host::qt
