/*
 * Names glyphs by code point and turns them into pixmaps, icons and labels. pixmap() does the
 * drawing and keeps each result in Qt's pixmap cache; icon() and label() build on it. The colour
 * is part of the image, so widgets that follow the theme must ask for their glyphs again when it
 * changes, as the callbacks given to ui::themed do.
 */
#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;

// The interface's glyphs, drawn from the bundled "Material Icons" face so they look alike everywhere.
namespace icons {

// Code points of the glyphs in use.
enum Glyph : char16_t {
    // Each value must fit one UTF-16 unit, because the drawing turns it into a single QChar. A
    // code point the face lacks gives a transparent pixmap and no error. Zero must stay unused:
    // ChoiceRow stores it for an option without an icon.
    dashboard = 0xe871,
    pointOfSale = 0xf17e,
    wallet = 0xe850,
    receiptLong = 0xef6e,
    inventory = 0xe1a1,
    warehouse = 0xebb8,
    people = 0xe7fb,
    shoppingBag = 0xf1cc,
    payments = 0xef63,
    bank = 0xe84f,
    verifiedUser = 0xe8e8,
    bell = 0xe7f4,
    bellActive = 0xe7f7,
    settings = 0xe8b8,
    cloudOff = 0xe2c1,
    cloudUpload = 0xe2c3,
    errorOutline = 0xe001,
    refresh = 0xe5d5,
    sync = 0xe627,
    verified = 0xef76,
    clock = 0xe8b5,
    lock = 0xe897,
    logout = 0xe9ba,
    login = 0xea77,
    apps = 0xe5c3,
    store = 0xe8d1,
    backspace = 0xe14a,
    eye = 0xe8f4,
    eyeOff = 0xe8f5,
    atSign = 0xe0e6,
    lockOutline = 0xe899,
    construction = 0xea3c,
    print = 0xe8ad,
    chevronLeft = 0xe5cc,
    expandLess = 0xe5ce,
    expandMore = 0xe5cf,
    warning = 0xe002,
    info = 0xe88e,
    error = 0xe000,
    share = 0xe80d,
    close = 0xe5cd,
    add = 0xe145,
    deleteBin = 0xe872,
    calendar = 0xe935,
    save = 0xe161,
    savings = 0xe2eb,
    inbox = 0xe156,
    dateRange = 0xe916,
    pdf = 0xe415,
    checkCircle = 0xe86c,
    kitchen = 0xeb47,
    receipt = 0xe8b0,
    remove = 0xe15b,
    search = 0xe8b6,
    searchOff = 0xea76,
    scanner = 0xf206,
    cart = 0xe8cc,
    privacy = 0xf0dc,
    article = 0xef42,
    mail = 0xe158,
    gavel = 0xe90e,
    shield = 0xe9e0,
    deleteForever = 0xe92b,
    business = 0xe0af,
    edit = 0xe3c9,
    history = 0xe889,
    person = 0xe7fd,
    personAdd = 0xe7fe,
    // Glyphs are not mirrored when drawn, so the caller picks by layout direction; FullPage takes
    // this one for its back button in a right-to-left layout.
    arrowForward = 0xe5c8,
    arrowBack = 0xe5c4,
    cloudDone = 0xe2bf,
    gppMaybe = 0xf014,
    contentCopy = 0xe14d,
    link = 0xe157,
    cancel = 0xe5c9,
    science = 0xea4b,
    send = 0xe163,
    undo = 0xe166,
    percent = 0xeb58,
    gift = 0xe8f6,
    check = 0xe5ca,
    hourglass = 0xea5b,
    addCart = 0xe854,
    card = 0xe870,
    restaurant = 0xe56c,
    deliveryRider = 0xea72,
    // The enum is unscoped, so a new name must not clash with pixmap, icon or label in this
    // namespace.
    clearAll = 0xe16c,
};

// The glyph drawn at `size` logical pixels in `color`, sharp on high-density screens.
QPixmap pixmap(Glyph g, int size, const QColor &color, qreal dpr = 1.0);
// Holds a normal and a disabled pixmap, the latter at 0.38 opacity, drawn for the application's
// pixel ratio: size 24 at ratio 2 makes 48 by 48 pixels.
QIcon icon(Glyph g, const QColor &color, int size = 24);
// A label showing the glyph alone.
QLabel *label(Glyph g, int size, const QColor &color, QWidget *parent = nullptr);

} // namespace icons
