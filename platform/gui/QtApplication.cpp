#include "platform/gui/QtApplication.h"

#include "platform/gui/QtWindowName.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <xcb/xcb.h>

namespace gui {

void SetUpApplication()
{
    // DIFFERS(font-substitution): another face stands in for the templates' one, and gives the dialog units.
    // The templates name the classic Japanese UI face, which is not ours to
    // have. IPAPGothic is drawn to its
    // metrics; where it is missing, the first other Japanese face
    // installed keeps every text readable, nearest metrics first (Takao is
    // drawn from IPA's, VL PGothic's lines are a pixel shorter, Noto's four
    // taller), and the dialog units then come from that face.
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("TakaoPGothic"),
                                QStringLiteral("Takao Pゴシック"), QStringLiteral("VL PGothic"),
                                QStringLiteral("Noto Sans CJK JP")});
    // The system's own windows (the file chooser, the message boxes, the
    // window menu) draw in its Japanese UI face as well, as on the classic
    // system; in Qt's default face their Japanese texts would fall back,
    // glyph by glyph, to whichever Japanese face fontconfig prefers, a
    // second font of another look and another 2.5 MiB in memory.
    QApplication::setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    QApplication::setQuitOnLastWindowClosed(false);
    // The system we stand in for is a Japanese one: its own dialogs (the
    // file chooser, the message boxes' buttons) speak Japanese when Qt's
    // translations are installed, and English otherwise.
    static QTranslator translator;
    if (translator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
    KeepX11WindowNames();
}

xcb_connection_t* X11Connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

}  // namespace gui
