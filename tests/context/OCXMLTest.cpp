#include "context/OCXMLBuilder.h"
#include "context/OCXMLDocument.h"
#include "context/OCXMLDocumentFragment.h"
#include "context/OCXMLElement.h"
#include "context/OCXMLQueryError.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(OCXMLEscaping, ReplacesSixCharactersInOrder)
{
    const struct {
        QString text;
        const char* escaped;
    } table[] = {
        {QStringLiteral("<&\"\n"), "&lt;&amp;&quot;&#10;"},
        {QStringLiteral("a > b's"), "a &gt; b&apos;s"},
        {QStringLiteral("&amp;"), "&amp;amp;"},
        {QStringLiteral("tab\tand\rreturn"), "tab\tand\rreturn"},
        {QStringLiteral("é ü 😀"), "é ü 😀"},
    };
    for (const auto& row : table)
        EXPECT_EQ(escapedXMLText(row.text), QString::fromUtf8(row.escaped));
}

TEST(OCXMLNames, NormalizeToCamelCase)
{
    const struct {
        QString name;
        const char* normalized;
    } table[] = {
        {QStringLiteral("text field"), "textField"},
        {QStringLiteral("AXGroup"), "aXGroup"},
        {QStringLiteral("scroll area"), "scrollArea"},
        {QStringLiteral("HTML content"), "hTMLContent"},
        {QStringLiteral("pop-up button"), "popUpButton"},
        {QStringLiteral("displayId"), "displayId"},
        {QStringLiteral("-"), ""},
        {QStringLiteral(""), ""},
        {QStringLiteral("--"), ""},
        {QStringLiteral("a  b"), "aB"},
        {QStringLiteral("-x"), "X"},
        {QStringLiteral("straße ß"), "straßeSS"},
        {QStringLiteral("Élan vital"), "élanVital"},
        {QStringLiteral("data value"), "dataValue"},
        {QStringLiteral("data-value"), "dataValue"},
    };
    for (const auto& row : table)
        EXPECT_EQ(OCXMLElement::normalizedElementName(row.name), QString::fromUtf8(row.normalized)) << row.name.toStdString();
}

TEST(OCXMLElement, WritesTheCompactForm)
{
    EXPECT_EQ(OCXMLElement(QStringLiteral("screens")).xmlString(), QStringLiteral("<screens/>"));
    const OCXMLElement screens(QStringLiteral("screens"), {},
                               {OCXMLElement(QStringLiteral("screen"), {{QStringLiteral("displayId"), QStringLiteral("1")}})});
    EXPECT_EQ(screens.xmlString(), QStringLiteral("<screens><screen displayId=\"1\"/></screens>"));

    // Children whose text is empty leave the element self-closed.
    EXPECT_EQ(OCXMLElement(QStringLiteral("a"), {}, {OCXMLNode(QString())}).xmlString(), QStringLiteral("<a/>"));
    EXPECT_EQ(OCXMLElement(QStringLiteral("a"), {}, {OCXMLDocumentFragment()}).xmlString(), QStringLiteral("<a/>"));

    const OCXMLElement escaped(QStringLiteral("text field"),
                               {{QStringLiteral("value"), QStringLiteral("a \"b\"\nc\rd")}, {QStringLiteral("x<y"), QStringLiteral("1")}},
                               {OCXMLNode(QStringLiteral("1 < 2 & 3"))});
    EXPECT_EQ(escaped.xmlString(),
              QStringLiteral("<textField value=\"a &quot;b&quot;&#10;c\rd\" xY=\"1\">1 &lt; 2 &amp; 3</textField>"));
}

TEST(OCXMLElement, KeepsOneValuePerNormalizedKey)
{
    const OCXMLElement element(QStringLiteral("e"), {{QStringLiteral("data value"), QStringLiteral("first")},
                                                     {QStringLiteral("data-value"), QStringLiteral("second")}});
    ASSERT_EQ(element.attributes().size(), 1);
    EXPECT_EQ(element.attributeValue(QStringLiteral("dataValue")), QStringLiteral("second"));
    EXPECT_EQ(element.attributeValue(QStringLiteral("data value")), QStringLiteral("second"));
    EXPECT_EQ(element.attributeValue(QStringLiteral("other")), std::nullopt);
    EXPECT_EQ(element.name(), QStringLiteral("e"));
}

TEST(OCXMLDocument, WritesTheDeclarationThenTheRoot)
{
    const OCXMLDocument document(OCXMLElement(QStringLiteral("root"), {}, {OCXMLElement(QStringLiteral("child"))}));
    EXPECT_EQ(document.xmlString(), QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><child/></root>"));
    EXPECT_EQ(document.prettyXMLString(), QStringLiteral("<root>\n  <child/>\n</root>"));
}

TEST(OCXMLPretty, PutsEveryElementOnItsOwnLine)
{
    const OCXMLElement window(
        QStringLiteral("window"), {{QStringLiteral("id"), QStringLiteral("A1-B2-7")}, {QStringLiteral("title"), QStringLiteral("Re\nport")}},
        {OCXMLElement(QStringLiteral("standard window"), {{QStringLiteral("id"), QStringLiteral("A1-B2-7")}},
                      {OCXMLElement(QStringLiteral("scroll area"), {},
                                    {OCXMLElement(QStringLiteral("text entry area"), {{QStringLiteral("value"), QStringLiteral("a'b")}})}),
                       OCXMLElement(QStringLiteral("check box"), {{QStringLiteral("disabled"), QStringLiteral("1")}}),
                       OCXMLElement(QStringLiteral("static text"), {}, {OCXMLNode(QStringLiteral("x\ny & z"))})})});
    EXPECT_EQ(window.prettyXMLString(),
              QStringLiteral("<window id=\"A1-B2-7\" title=\"Re&#10;port\">\n"
                             "  <standardWindow id=\"A1-B2-7\">\n"
                             "    <scrollArea>\n"
                             "      <textEntryArea value=\"a&apos;b\"/>\n"
                             "    </scrollArea>\n"
                             "    <checkBox disabled=\"1\"/>\n"
                             "    <staticText>x&#10;y &amp; z</staticText>\n"
                             "  </standardWindow>\n"
                             "</window>"));
}

TEST(OCXMLPretty, FallsBackToTheCompactTextWhenItIsNotWellFormed)
{
    const QList<OCXMLElement> broken = {
        OCXMLElement(QStringLiteral("screens"), {}, {OCXMLElement(QStringLiteral("-"))}),
        OCXMLElement(QStringLiteral("a"), {{QStringLiteral("value"), QStringLiteral("bell\x07")}}),
        OCXMLElement(QStringLiteral("1st")),
    };
    for (const OCXMLElement& element : broken)
        EXPECT_EQ(element.prettyXMLString(), element.xmlString());
    const OCXMLDocument document(OCXMLElement(QStringLiteral("")));
    EXPECT_EQ(document.prettyXMLString(), document.xmlString());
    EXPECT_TRUE(document.prettyXMLString().startsWith(QStringLiteral("<?xml")));
}

TEST(OCXMLPretty, NeverLoadsEntitiesOrDocumentTypes)
{
    // Text is escaped by the model, so no markup reaches the parser from content; a raw
    // document type with an external entity would not be resolved either.
    const OCXMLElement element(QStringLiteral("a"), {}, {OCXMLNode(QStringLiteral("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>&e;"))});
    EXPECT_EQ(element.prettyXMLString(),
              QStringLiteral("<a>&lt;!DOCTYPE a [&lt;!ENTITY e SYSTEM &quot;file:///etc/passwd&quot;&gt;]&gt;&amp;e;</a>"));
}

TEST(OCXMLBuilder, LoopsAndConditionsBecomeFragments)
{
    const QStringList names = {QStringLiteral("a"), QStringLiteral("b")};
    const std::optional<OCXMLNode> none;
    const OCXMLElement root(QStringLiteral("root"), {}, [&](OCXMLBuilder& b) {
        b.add(OCXMLElement(QStringLiteral("first")));
        b.add(none);
        b.add(std::optional<OCXMLNode>(OCXMLNode(QStringLiteral("text"))));
        b.forEach(names, [](OCXMLBuilder& inner, const QString& name) { inner.add(OCXMLElement(name)); });
        b.when(false, [](OCXMLBuilder& inner) { inner.add(OCXMLElement(QStringLiteral("never"))); });
        b.when(true, [](OCXMLBuilder& inner) { inner.add(OCXMLElement(QStringLiteral("yes"))); });
    });
    const QList<OCXMLNode> children = root.childNodes();
    ASSERT_EQ(children.size(), 5);
    EXPECT_EQ(children[0].kind(), OCXMLNode::Kind::element);
    EXPECT_EQ(children[1].kind(), OCXMLNode::Kind::text);
    EXPECT_EQ(children[2].kind(), OCXMLNode::Kind::fragment);
    EXPECT_EQ(children[2].childNodes().size(), 2);
    EXPECT_EQ(children[3].childNodes().size(), 0);
    EXPECT_EQ(root.xmlString(), QStringLiteral("<root><first/>text<a/><b/><yes/></root>"));
    // Lookups do not look into fragments.
    EXPECT_EQ(root.childElements().size(), 1);
    EXPECT_EQ(root.node().textContent(), QStringLiteral("text"));
}

TEST(OCXMLLookups, DescendantOrderIsChildrenFirstThenTheirDescendants)
{
    const OCXMLElement d(QStringLiteral("d"));
    const OCXMLElement c(QStringLiteral("c"), {}, {d});
    const OCXMLElement e(QStringLiteral("e"));
    const OCXMLElement a(QStringLiteral("a"), {}, {c, e});
    const OCXMLElement b(QStringLiteral("b"), {{QStringLiteral("k"), QStringLiteral("vb")}});
    const OCXMLElement root(QStringLiteral("root"), {}, {a, b});
    QStringList order;
    for (const OCXMLElement& element : root.descendantElements())
        order.push_back(element.name());
    EXPECT_EQ(order, (QStringList{"a", "b", "c", "e", "d"}));
    EXPECT_EQ(root.firstChildElementNamed(QStringLiteral("b"))->name(), QStringLiteral("b"));
    EXPECT_FALSE(root.firstChildElementNamed(QStringLiteral("c")));
    EXPECT_EQ(root.descendantElementsNamed(QStringLiteral("d")).size(), 1);
    EXPECT_EQ(root.descendantAttributeValues(QStringLiteral("k")), QStringList{QStringLiteral("vb")});

    const OCXMLElement hidden(QStringLiteral("x"), {}, {OCXMLDocumentFragment({a, b})});
    EXPECT_TRUE(hidden.descendantElements().isEmpty());
}

TEST(OCXMLQuery, FollowsChildDescendantAndAttributeSteps)
{
    const OCXMLElement root(
        QStringLiteral("screens"), {},
        {OCXMLElement(QStringLiteral("screen"), {{QStringLiteral("displayId"), QStringLiteral("1")}},
                      {OCXMLElement(QStringLiteral("window"), {{QStringLiteral("id"), QStringLiteral("w1")}},
                                    {OCXMLElement(QStringLiteral("button"), {{QStringLiteral("id"), QStringLiteral("b1")}})})}),
         OCXMLElement(QStringLiteral("screen"), {{QStringLiteral("displayId"), QStringLiteral("2")}},
                      {OCXMLElement(QStringLiteral("window"), {{QStringLiteral("id"), QStringLiteral("w2")}})})});
    const struct {
        const char* path;
        QStringList texts;
        qsizetype count;
    } table[] = {
        {"", {}, 1},
        {"/screen/@displayId", {"1", "2"}, 2},
        {"/screen/window/@id", {"w1", "w2"}, 2},
        {"//window/@id", {"w1", "w2"}, 2},
        {"//@id", {"w1", "b1", "w2"}, 3},
        {" /screen //button/@id", {"b1"}, 1},
        {"/screen/", {}, 0},
        {"/screen/@displayId/window", {}, 0},
        {"/nothing", {}, 0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.path);
        const QList<OCXMLNode> found = root.query(QLatin1String(row.path));
        EXPECT_EQ(found.size(), row.count);
        if (!row.texts.isEmpty()) {
            EXPECT_EQ(root.queryTexts(QLatin1String(row.path)), row.texts);
        }
    }
    EXPECT_EQ(root.query(QString()).first().element()->name(), QStringLiteral("screens"));
    EXPECT_EQ(root.queryElements(QStringLiteral("//window")).size(), 2);
}

TEST(OCXMLQuery, AStepWithoutSlashFails)
{
    const OCXMLElement root(QStringLiteral("root"));
    for (const char* path : {"screen", "  @id", "x/y"}) {
        SCOPED_TRACE(path);
        try {
            root.query(QLatin1String(path));
            ADD_FAILURE() << "no error";
        } catch (const OCXMLQueryError& error) {
            EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unrecognized XPath syntax: ") + QLatin1String(path));
        }
    }
    // Names run to the next slash, spaces and "@" included.
    for (const char* path : {"/a/b@c", "/root x", "/a/ b"})
        EXPECT_NO_THROW(root.query(QLatin1String(path))) << path;
    EXPECT_THROW(root.queryTexts(QStringLiteral("x")), OCXMLQueryError);
    EXPECT_THROW(root.queryElements(QStringLiteral("x")), OCXMLQueryError);
}
