/*
 * Puts an object of its own between the accessibility bus and Qt's bridge. Once accessibility is
 * active, a zero timer runs TakeOverTree, which frees the tree's path and registers a
 * SelectionTree there that holds the bridge's object. A call then reaches SelectionTree first: the
 * id in its path is looked up as a row view's list, selection calls are answered from that list's
 * table interface, and what is not handled here goes on to the bridge. The bridge must have
 * registered first, since its object is the one being wrapped.
 */
#include "platform/gui/QtAtSpiSelection.h"

#include "platform/gui/QtRowViewAccessible.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QTimer>

namespace gui {

namespace {

// Where the bridge keeps its objects, each named by its accessible id, and
// the name it gives its connection to the accessibility bus.
const QString kTree = QStringLiteral("/org/a11y/atspi/accessible");
const QString kBridgeConnection = QStringLiteral("a11y");

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kSelection = QStringLiteral("org.a11y.atspi.Selection");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

const QString kSelectionIntrospection = QStringLiteral(
    "  <interface name=\"org.a11y.atspi.Selection\">\n"
    "    <property access=\"read\" type=\"i\" name=\"NSelectedChildren\"/>\n"
    "    <method name=\"GetSelectedChild\"><arg direction=\"in\" type=\"i\"/><arg direction=\"out\" type=\"(so)\"/></method>\n"
    "    <method name=\"SelectChild\"><arg direction=\"in\" type=\"i\"/><arg direction=\"out\" type=\"b\"/></method>\n"
    "    <method name=\"DeselectSelectedChild\"><arg direction=\"in\" type=\"i\"/><arg direction=\"out\" type=\"b\"/></method>\n"
    "    <method name=\"IsChildSelected\"><arg direction=\"in\" type=\"i\"/><arg direction=\"out\" type=\"b\"/></method>\n"
    "    <method name=\"SelectAll\"><arg direction=\"out\" type=\"b\"/></method>\n"
    "    <method name=\"ClearSelection\"><arg direction=\"out\" type=\"b\"/></method>\n"
    "    <method name=\"DeselectChild\"><arg direction=\"in\" type=\"i\"/><arg direction=\"out\" type=\"b\"/></method>\n"
    "  </interface>\n");

// The row view's list that a path of the tree names, if it names one.
RowViewAccessible* ListAt(const QString& path)
{
    if (!path.startsWith(kTree + QLatin1Char('/')))
        return nullptr;
    // Only a wholly numeric tail counts: ".../accessible/42" gives id 42, while
    // ".../accessible/root" fails the conversion and names no list.
    bool number = false;
    const QAccessible::Id id = QStringView(path).mid(kTree.size() + 1).toUInt(&number);
    // The cast also turns an unknown id, or one of another kind of object, into null, so those
    // calls stay with the bridge.
    return number ? dynamic_cast<RowViewAccessible*>(QAccessible::accessibleInterface(id)) : nullptr;
}

// An object on the bus as the bridge names it, (service, path); the null
// object for none.
QVariant Reference(const QDBusConnection& bus, QAccessibleInterface* node)
{
    QDBusArgument reference;
    reference.beginStructure();
    if (node)
        reference << bus.baseService() << QDBusObjectPath(kTree + QLatin1Char('/') + QString::number(QAccessible::uniqueId(node)));
    else
        reference << QString() << QDBusObjectPath(QStringLiteral("/org/a11y/atspi/null"));
    reference.endStructure();
    return QVariant::fromValue(reference);
}

// The Selection interface over the list's table side. The list box keeps
// one selected row, which only another row replaces.
bool AnswerSelection(RowViewAccessible* list, const QDBusMessage& call, const QDBusConnection& bus)
{
    QAccessibleTableInterface* table = list->tableInterface();
    const QString member = call.member();
    // Calls without arguments, such as ClearSelection, get -1, which also falls outside the range
    // check below.
    const int index = call.arguments().isEmpty() ? -1 : call.arguments().first().toInt();
    const QList<int> selected = table->selectedRows();
    // The index has two meanings. GetSelectedChild and DeselectSelectedChild count within the
    // selection, the other calls take a row number: with row 5 selected, GetSelectedChild(0)
    // returns child 5, and IsChildSelected(5) is true.
    const bool inSelection = index >= 0 && index < selected.size();
    QVariant result;
    if (member == QLatin1String("GetSelectedChild"))
        result = Reference(bus, inSelection ? list->child(selected[index]) : nullptr);
    else if (member == QLatin1String("IsChildSelected"))
        result = table->isRowSelected(index);
    else if (member == QLatin1String("SelectChild"))
        result = table->selectRow(index);
    else if (member == QLatin1String("DeselectChild"))
        result = table->unselectRow(index);
    else if (member == QLatin1String("DeselectSelectedChild"))
        result = inSelection && table->unselectRow(selected[index]);
    else if (member == QLatin1String("SelectAll"))
        result = list->childCount() > 0 && table->selectedRowCount() == list->childCount();
    else if (member == QLatin1String("ClearSelection")) {
        // Runs over the list fetched before the first change, so unselecting a row cannot disturb
        // the loop.
        for (const int row : selected)
            table->unselectRow(row);
        // Success is judged by what is left, not by the single calls: a row that stays selected
        // makes the answer false, and an already empty selection makes it true.
        result = table->selectedRowCount() == 0;
    } else {
        return false;
    }
    bus.send(call.createReply(result));
    return true;
}

// What the bridge lists for a row view's list, and Selection.
QStringList ListInterfaces(RowViewAccessible* list)
{
    // This answer replaces the bridge's own instead of adding to it, so an interface left out here
    // is not announced to clients.
    QStringList names{kAccessible, QStringLiteral("org.a11y.atspi.Component")};
    if (list->actionInterface())
        names << QStringLiteral("org.a11y.atspi.Action");
    names << kSelection << QStringLiteral("org.a11y.atspi.Table");
    return names;
}

class SelectionTree : public QDBusVirtualObject {
public:
    // The application owns the tree; the bridge is only referred to and keeps its own owner.
    explicit SelectionTree(QDBusVirtualObject* bridge) : QDBusVirtualObject(qApp), m_bridge(bridge) {}

    QDBusVirtualObject* Bridge() const { return m_bridge; }

    QString introspect(const QString& path) const override
    {
        QString xml = m_bridge ? m_bridge->introspect(path) : QString();
        if (ListAt(path))
            xml += kSelectionIntrospection;
        return xml;
    }

    bool handleMessage(const QDBusMessage& call, const QDBusConnection& bus) override
    {
        if (RowViewAccessible* list = ListAt(call.path())) {
            const QVariantList args = call.arguments();
            if (call.interface() == kSelection)
                return AnswerSelection(list, call, bus);
            if (call.interface() == kAccessible && call.member() == QLatin1String("GetInterfaces")) {
                bus.send(call.createReply(QVariant(ListInterfaces(list))));
                return true;
            }
            // Property calls arrive on the Properties interface and name the one they mean in
            // their first argument. Only those for Selection are caught; the list's other
            // properties remain the bridge's.
            if (call.interface() == kProperties && !args.isEmpty() && args.first().toString() == kSelection) {
                const int count = list->tableInterface()->selectedRowCount();
                // Get must return a variant, hence the explicit QDBusVariant; in GetAll's map the
                // values are wrapped as variants by the marshalling.
                if (call.member() == QLatin1String("Get"))
                    bus.send(call.createReply(QVariant::fromValue(QDBusVariant(count))));
                else if (call.member() == QLatin1String("GetAll"))
                    bus.send(call.createReply(QVariantMap{{QStringLiteral("NSelectedChildren"), count}}));
                else
                    return false;
                return true;
            }
        }
        return m_bridge && m_bridge->handleMessage(call, bus);
    }

private:
    // Becomes null if the bridge is destroyed first, which is why both overrides test it before
    // forwarding.
    QPointer<QDBusVirtualObject> m_bridge;
};

// Called from the event loop, never from inside a call the tree is
// answering: the connection's tree is locked while it answers.
void TakeOverTree()
{
    // Looks up an existing connection by name and opens none; without the bridge's connection it
    // is simply not connected.
    QDBusConnection bus(kBridgeConnection);
    if (!bus.isConnected())
        return;
    auto* bridge = qobject_cast<QDBusVirtualObject*>(bus.objectRegisteredAt(kTree));
    // A later activation finds the SelectionTree already in place. Without this test it would wrap
    // itself, adding a layer each time.
    if (!bridge || dynamic_cast<SelectionTree*>(bridge))
        return;
    // The path holds one object at a time, so the bridge has to leave before the new tree can
    // register.
    bus.unregisterObject(kTree);
    auto* tree = new SelectionTree(bridge);
    if (!bus.registerVirtualObject(kTree, tree, QDBusConnection::SubPath)) {
        delete tree;
        // If the new tree is refused, the bridge goes back to its place, so that accessibility
        // works on without Selection.
        bus.registerVirtualObject(kTree, bridge, QDBusConnection::SubPath);
    }
}

// The bridge turns active first and registers its tree right after, in the
// same call.
class WhenActive : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (active)
            QTimer::singleShot(0, qApp, TakeOverTree);
    }
};

}  // namespace

void OfferRowSelectionOnBus()
{
    // Qt keeps the bare pointer, so the observer has to live as long as the program.
    static WhenActive observer;
    static const bool offered = [] {
        QAccessible::installActivationObserver(&observer);
        // The observer hears only of later changes, so accessibility that is already active needs
        // its own start.
        if (QAccessible::isActive())
            QTimer::singleShot(0, qApp, TakeOverTree);
        return true;
    }();
    (void)offered;
}

}  // namespace gui
