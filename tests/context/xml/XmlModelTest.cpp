#include "context/xml/XmlBuilder.h"
#include "context/xml/XmlModel.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(XmlEscaping, ReplacesSixCharactersInOrder)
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
        EXPECT_EQ(xml::escapedText(row.text), QString::fromUtf8(row.escaped));
}

TEST(XmlNames, NormalizeToCamelCase)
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
        EXPECT_EQ(xml::Element::normalizedElementName(row.name), QString::fromUtf8(row.normalized))
            << row.name.toStdString();
}

TEST(XmlElement, WritesTheCompactForm)
{
    EXPECT_EQ(xml::Element(QStringLiteral("screens")).xmlString(), QStringLiteral("<screens/>"));
    const xml::Element screens(
        QStringLiteral("screens"), {},
        {xml::Element(QStringLiteral("screen"), {{QStringLiteral("displayId"), QStringLiteral("1")}})});
    EXPECT_EQ(screens.xmlString(), QStringLiteral("<screens><screen displayId=\"1\"/></screens>"));

    // Children whose text is empty leave the element self-closed.
    EXPECT_EQ(xml::Element(QStringLiteral("a"), {}, {xml::Node(QString())}).xmlString(), QStringLiteral("<a/>"));
    EXPECT_EQ(xml::Element(QStringLiteral("a"), {}, {xml::DocumentFragment()}).xmlString(), QStringLiteral("<a/>"));

    const xml::Element escaped(
        QStringLiteral("text field"),
        {{QStringLiteral("value"), QStringLiteral("a \"b\"\nc\rd")}, {QStringLiteral("x<y"), QStringLiteral("1")}},
        {xml::Node(QStringLiteral("1 < 2 & 3"))});
    EXPECT_EQ(escaped.xmlString(),
              QStringLiteral("<textField value=\"a &quot;b&quot;&#10;c\rd\" xY=\"1\">1 &lt; 2 &amp; 3</textField>"));
}

TEST(XmlElement, KeepsOneValuePerNormalizedKey)
{
    const xml::Element element(QStringLiteral("e"), {{QStringLiteral("data value"), QStringLiteral("first")},
                                                     {QStringLiteral("data-value"), QStringLiteral("second")}});
    ASSERT_EQ(element.attributes().size(), 1);
    EXPECT_EQ(element.attributeValue(QStringLiteral("dataValue")), QStringLiteral("second"));
    EXPECT_EQ(element.attributeValue(QStringLiteral("data value")), QStringLiteral("second"));
    EXPECT_EQ(element.attributeValue(QStringLiteral("other")), std::nullopt);
    EXPECT_EQ(element.name(), QStringLiteral("e"));
}

TEST(XmlDocument, WritesTheDeclarationThenTheRoot)
{
    const xml::Document document(xml::Element(QStringLiteral("root"), {}, {xml::Element(QStringLiteral("child"))}));
    EXPECT_EQ(document.xmlString(), QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><child/></root>"));
    EXPECT_EQ(document.prettyXmlString(), QStringLiteral("<root>\n  <child/>\n</root>"));
}

TEST(XmlPretty, PutsEveryElementOnItsOwnLine)
{
    const xml::Element window(
        QStringLiteral("window"),
        {{QStringLiteral("id"), QStringLiteral("A1-B2-7")}, {QStringLiteral("title"), QStringLiteral("Re\nport")}},
        {xml::Element(QStringLiteral("standard window"), {{QStringLiteral("id"), QStringLiteral("A1-B2-7")}},
                      {xml::Element(QStringLiteral("scroll area"), {},
                                    {xml::Element(QStringLiteral("text entry area"),
                                                  {{QStringLiteral("value"), QStringLiteral("a'b")}})}),
                       xml::Element(QStringLiteral("check box"), {{QStringLiteral("disabled"), QStringLiteral("1")}}),
                       xml::Element(QStringLiteral("static text"), {}, {xml::Node(QStringLiteral("x\ny & z"))})})});
    EXPECT_EQ(window.prettyXmlString(), QStringLiteral("<window id=\"A1-B2-7\" title=\"Re&#10;port\">\n"
                                                       "  <standardWindow id=\"A1-B2-7\">\n"
                                                       "    <scrollArea>\n"
                                                       "      <textEntryArea value=\"a&apos;b\"/>\n"
                                                       "    </scrollArea>\n"
                                                       "    <checkBox disabled=\"1\"/>\n"
                                                       "    <staticText>x&#10;y &amp; z</staticText>\n"
                                                       "  </standardWindow>\n"
                                                       "</window>"));
}

TEST(XmlPretty, FallsBackToTheCompactTextWhenItIsNotWellFormed)
{
    const QList<xml::Element> broken = {
        xml::Element(QStringLiteral("screens"), {}, {xml::Element(QStringLiteral("-"))}),
        xml::Element(QStringLiteral("a"), {{QStringLiteral("value"), QStringLiteral("bell\x07")}}),
        xml::Element(QStringLiteral("1st")),
    };
    for (const xml::Element& element : broken)
        EXPECT_EQ(element.prettyXmlString(), element.xmlString());
    const xml::Document document(xml::Element(QStringLiteral("")));
    EXPECT_EQ(document.prettyXmlString(), document.xmlString());
    EXPECT_TRUE(document.prettyXmlString().startsWith(QStringLiteral("<?xml")));
}

TEST(XmlPretty, NeverLoadsEntitiesOrDocumentTypes)
{
    // Text is escaped by the model, so no markup reaches the parser from content; a raw
    // document type with an external entity would not be resolved either.
    const xml::Element element(QStringLiteral("a"), {},
                               {xml::Node(QStringLiteral("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>&e;"))});
    EXPECT_EQ(element.prettyXmlString(),
              QStringLiteral("<a>&lt;!DOCTYPE a [&lt;!ENTITY e SYSTEM &quot;file:///etc/passwd&quot;&gt;]&gt;&amp;e;</a>"));
}

TEST(XmlBuilder, LoopsAndConditionsBecomeFragments)
{
    const QStringList names = {QStringLiteral("a"), QStringLiteral("b")};
    const std::optional<xml::Node> none;
    const xml::Element root(QStringLiteral("root"), {}, [&](xml::Builder& b) {
        b.add(xml::Element(QStringLiteral("first")));
        b.add(none);
        b.add(std::optional<xml::Node>(xml::Node(QStringLiteral("text"))));
        b.forEach(names, [](xml::Builder& inner, const QString& name) { inner.add(xml::Element(name)); });
        b.when(false, [](xml::Builder& inner) { inner.add(xml::Element(QStringLiteral("never"))); });
        b.when(true, [](xml::Builder& inner) { inner.add(xml::Element(QStringLiteral("yes"))); });
    });
    const QList<xml::Node> children = root.childNodes();
    ASSERT_EQ(children.size(), 5);
    EXPECT_EQ(children[0].kind(), xml::Node::Kind::element);
    EXPECT_EQ(children[1].kind(), xml::Node::Kind::text);
    EXPECT_EQ(children[2].kind(), xml::Node::Kind::fragment);
    EXPECT_EQ(children[2].childNodes().size(), 2);
    EXPECT_EQ(children[3].childNodes().size(), 0);
    EXPECT_EQ(root.xmlString(), QStringLiteral("<root><first/>text<a/><b/><yes/></root>"));
    // Lookups do not look into fragments.
    EXPECT_EQ(root.childElements().size(), 1);
    EXPECT_EQ(root.node().textContent(), QStringLiteral("text"));
}

TEST(XmlLookups, DescendantOrderIsChildrenFirstThenTheirDescendants)
{
    const xml::Element d(QStringLiteral("d"));
    const xml::Element c(QStringLiteral("c"), {}, {d});
    const xml::Element e(QStringLiteral("e"));
    const xml::Element a(QStringLiteral("a"), {}, {c, e});
    const xml::Element b(QStringLiteral("b"), {{QStringLiteral("k"), QStringLiteral("vb")}});
    const xml::Element root(QStringLiteral("root"), {}, {a, b});
    QStringList order;
    for (const xml::Element& element : root.descendantElements())
        order.push_back(element.name());
    EXPECT_EQ(order, (QStringList{"a", "b", "c", "e", "d"}));
    EXPECT_EQ(root.firstChildElementNamed(QStringLiteral("b"))->name(), QStringLiteral("b"));
    EXPECT_FALSE(root.firstChildElementNamed(QStringLiteral("c")));
    EXPECT_EQ(root.descendantElementsNamed(QStringLiteral("d")).size(), 1);
    EXPECT_EQ(root.descendantAttributeValues(QStringLiteral("k")), QStringList{QStringLiteral("vb")});

    const xml::Element hidden(QStringLiteral("x"), {}, {xml::DocumentFragment({a, b})});
    EXPECT_TRUE(hidden.descendantElements().isEmpty());
}

TEST(XmlQuery, FollowsChildDescendantAndAttributeSteps)
{
    const xml::Element root(
        QStringLiteral("screens"), {},
        {xml::Element(
             QStringLiteral("screen"), {{QStringLiteral("displayId"), QStringLiteral("1")}},
             {xml::Element(QStringLiteral("window"), {{QStringLiteral("id"), QStringLiteral("w1")}},
                           {xml::Element(QStringLiteral("button"), {{QStringLiteral("id"), QStringLiteral("b1")}})})}),
         xml::Element(QStringLiteral("screen"), {{QStringLiteral("displayId"), QStringLiteral("2")}},
                      {xml::Element(QStringLiteral("window"), {{QStringLiteral("id"), QStringLiteral("w2")}})})});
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
        const QList<xml::Node> found = root.query(QLatin1String(row.path));
        EXPECT_EQ(found.size(), row.count);
        if (!row.texts.isEmpty()) {
            EXPECT_EQ(root.queryTexts(QLatin1String(row.path)), row.texts);
        }
    }
    EXPECT_EQ(root.query(QString()).first().element()->name(), QStringLiteral("screens"));
    EXPECT_EQ(root.queryElements(QStringLiteral("//window")).size(), 2);
}

TEST(XmlQuery, AStepWithoutSlashFails)
{
    const xml::Element root(QStringLiteral("root"));
    for (const char* path : {"screen", "  @id", "x/y"}) {
        SCOPED_TRACE(path);
        try {
            root.query(QLatin1String(path));
            ADD_FAILURE() << "no error";
        } catch (const xml::QueryError& error) {
            EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unrecognized XPath syntax: ") + QLatin1String(path));
        }
    }
    // Names run to the next slash, spaces and "@" included.
    for (const char* path : {"/a/b@c", "/root x", "/a/ b"})
        EXPECT_NO_THROW(root.query(QLatin1String(path))) << path;
    EXPECT_THROW(root.queryTexts(QStringLiteral("x")), xml::QueryError);
    EXPECT_THROW(root.queryElements(QStringLiteral("x")), xml::QueryError);
}
