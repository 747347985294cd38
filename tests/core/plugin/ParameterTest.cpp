// Parameter declarations: order, first declaration wins, the six fields, the
// type names that plugin and host must spell alike, and the host-side lookups.
#include <gtest/gtest.h>

#include <string>

#include "velmora/DoubleProperty.h"
#include "velmora/WithParameter.h"

namespace vlm {
class TestProperty {};  // a stand-in for a property class, to check the mangling
}  // namespace vlm

namespace {

using vlm::IN_PARAM;
using vlm::INOUT_PARAM;
using vlm::OUT_PARAM;
using vlm::ParameterDescription;
using vlm::ParameterDescriptionList;

// A plugin-like class declaring its parameters the way plugins do.
class Declaring : public vlm::WithParameter {
 public:
  Declaring() {
    addInParameter<vlm::TestProperty>("leafsize", "<p>help</p>", "none", false);
    addInParameter<bool>("Real surface", "", "true", false);
    addOutParameter<double>("area", "computed", "0");
    addInOutParameter<int>("count", "", "7", true);
    addInParameter<vlm::DoubleProperty>("weights", "", "none", false);
    // Same name with other fields: ignored, the first declaration stays.
    addOutParameter<int>("leafsize", "other", "1", true);
    // Names differing only by case are different names.
    addInParameter<int>("Leafsize", "", "2", true);
  }
};

struct Expected {
  const char* name;
  const char* type;
  const char* help;
  const char* defaultValue;
  bool mandatory;
  vlm::ParameterDirection direction;
};

TEST(ParameterList, KeepsDeclarationOrderAndAllSixFields) {
  const Expected expected[] = {
      {"leafsize", "N3vlm12TestPropertyE", "<p>help</p>", "none", false, IN_PARAM},
      {"Real surface", "b", "", "true", false, IN_PARAM},
      {"area", "d", "computed", "0", true, OUT_PARAM},
      {"count", "i", "", "7", true, INOUT_PARAM},
      {"weights", "N3vlm14DoublePropertyE", "", "none", false, IN_PARAM},
      {"Leafsize", "i", "", "2", true, IN_PARAM},
  };
  Declaring plugin;
  const ParameterDescriptionList& list = plugin.getParameters();
  ASSERT_EQ(list.size(), std::size(expected));
  ASSERT_EQ(list.getParameters().size(), std::size(expected));
  for (unsigned int i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    const ParameterDescription& p = list.getParameters()[i];
    EXPECT_EQ(p.getName(), expected[i].name);
    EXPECT_EQ(p.getTypeName(), expected[i].type);
    EXPECT_EQ(p.getHelp(), expected[i].help);
    EXPECT_EQ(p.getDefaultValue(), expected[i].defaultValue);
    EXPECT_EQ(p.isMandatory(), expected[i].mandatory);
    EXPECT_EQ(p.getDirection(), expected[i].direction);
  }
}

TEST(ParameterList, DirectionsHaveTheirNumbers) {
  EXPECT_EQ(static_cast<int>(IN_PARAM), 0);
  EXPECT_EQ(static_cast<int>(OUT_PARAM), 1);
  EXPECT_EQ(static_cast<int>(INOUT_PARAM), 2);
}

TEST(ParameterList, CopyingADescriptionCopiesEveryField) {
  ParameterDescription original("n", "t", "h", "d", true, INOUT_PARAM);
  ParameterDescription copy(original);
  original.setDefaultValue("changed");
  EXPECT_EQ(copy.getName(), "n");
  EXPECT_EQ(copy.getTypeName(), "t");
  EXPECT_EQ(copy.getHelp(), "h");
  EXPECT_EQ(copy.getDefaultValue(), "d");
  EXPECT_TRUE(copy.isMandatory());
  EXPECT_EQ(copy.getDirection(), INOUT_PARAM);
}

TEST(ParameterList, HostLookupsByName) {
  Declaring plugin;
  ParameterDescriptionList list = plugin.getParameters();

  ASSERT_NE(list.getParameter("count"), nullptr);
  EXPECT_EQ(list.getParameter("count")->getTypeName(), "i");
  EXPECT_EQ(list.getParameter("missing"), nullptr);
  EXPECT_EQ(list.getParameter("real surface"), nullptr);

  EXPECT_EQ(list.getDefaultValue("Real surface"), "true");
  EXPECT_EQ(list.getDefaultValue("missing"), "");

  EXPECT_TRUE(list.isMandatory("count"));
  EXPECT_FALSE(list.isMandatory("leafsize"));
  EXPECT_FALSE(list.isMandatory("missing"));

  EXPECT_TRUE(list.setDefaultValue("Real surface", "false"));
  EXPECT_EQ(list.getDefaultValue("Real surface"), "false");
  EXPECT_FALSE(list.setDefaultValue("missing", "x"));
  EXPECT_EQ(list.size(), 6u);
  // The plugin's own list is untouched by changes to the copy.
  EXPECT_EQ(plugin.getParameters().getDefaultValue("Real surface"), "true");
}

}  // namespace
