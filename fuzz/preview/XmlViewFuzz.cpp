// The XML view's tree of a document: any bytes give a tree or a refusal, never a crash, and
// nesting stays bounded.

#include "preview/TrwXmlView.h"

#include <QByteArray>
#include <QTreeWidgetItem>

#include <cstdint>
#include <cstdlib>

namespace {

int Depth(const QTreeWidgetItem& item)
{
    int deepest = 0;
    for (int i = 0; i < item.childCount(); ++i) {
        deepest = std::max(deepest, Depth(*item.child(i)));
    }
    return deepest + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QTreeWidgetItem root;
    dav::TrwXmlView::BuildTree(bytes, root);
    if (Depth(root) > 300) {
        std::abort();
    }
    return 0;
}
