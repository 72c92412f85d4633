/*
 * Defines the closed set of icons the program can show and the ways to draw one: onto a painter,
 * as a QIcon, as an image or as a small widget. One macro list is the single source: it is
 * expanded here into the enum and in the source file into the table of names and code points, so
 * the two can't drift apart. Callers choose an enumerator and a colour, and the shape comes from
 * the icon font at run time. If that font or a glyph is absent, drawing leaves the target
 * untouched; hasAppIconGlyph tells beforehand.
 */
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QWidget>

#include <span>

// A forward declaration is enough here, because paintAppIcon takes the painter by reference. A
// source file that creates a painter to pass in has to include the QPainter header itself.
class QPainter;

namespace norvale::kit {

// Every icon of the program, by its name in the Material Icons set and its code point there.
// Pages name icons only through this list; the glyphs come from the font shipped in the bundle
// (data/fonts/MaterialIcons-Regular.ttf), drawn on the set's 24-unit grid.
#define NORVALE_APP_ICONS(X)                                                                                 \
    X(add, "add", 0xe145)                                                                                    \
    X(arrowBack, "arrow_back", 0xe5c4)                                                                       \
    X(arrowDownward, "arrow_downward", 0xe5db)                                                               \
    X(arrowForward, "arrow_forward", 0xe5c8)                                                                 \
    X(audioFile, "audio_file", 0xeb82)                                                                       \
    X(autoDelete, "auto_delete", 0xea4c)                                                                     \
    X(bugReport, "bug_report", 0xe868)                                                                       \
    X(chat, "chat", 0xe0b7)                                                                                  \
    X(chatOutline, "chat_bubble_outline", 0xe0cb)                                                            \
    X(check, "check", 0xe5ca)                                                                                \
    X(checkCircle, "check_circle", 0xe86c)                                                                   \
    X(checklist, "checklist", 0xe6b1)                                                                        \
    X(chevronLeft, "chevron_left", 0xe5cb)                                                                   \
    X(chevronRight, "chevron_right", 0xe5cc)                                                                 \
    X(circleOutline, "radio_button_unchecked", 0xe836)                                                       \
    X(close, "close", 0xe5cd)                                                                                \
    X(cloudOff, "cloud_off", 0xe2c1)                                                                         \
    X(cropSquare, "crop_square", 0xe3c6)                                                                     \
    X(copy, "content_copy", 0xe14d)                                                                          \
    X(deleteOutline, "delete_outline", 0xe92e)                                                               \
    X(document, "description", 0xe873)                                                                       \
    X(documentOutline, "article", 0xef42)                                                                    \
    X(dot, "fiber_manual_record", 0xe061)                                                                    \
    X(doubleArrowLeft, "keyboard_double_arrow_left", 0xeac3)                                                 \
    X(doubleArrowRight, "keyboard_double_arrow_right", 0xeac9)                                               \
    X(download, "download", 0xf090)                                                                          \
    X(edit, "edit", 0xe3c9)                                                                                  \
    X(editOutline, "mode_edit_outline", 0xf035)                                                              \
    X(errorOutline, "error_outline", 0xe001)                                                                 \
    X(eventNote, "event_note", 0xe616)                                                                       \
    X(feedback, "feedback", 0xe87f)                                                                          \
    X(file, "insert_drive_file", 0xe24d)                                                                     \
    X(findReplace, "find_replace", 0xe881)                                                                   \
    X(folder, "folder", 0xe2c7)                                                                              \
    X(folderCopy, "folder_copy", 0xebbd)                                                                     \
    X(folderOpen, "folder_open", 0xe2c8)                                                                     \
    X(forum, "forum", 0xe0bf)                                                                                \
    X(graphicEq, "graphic_eq", 0xe1b8)                                                                       \
    X(grid, "grid_on", 0xe3ec)                                                                               \
    X(help, "help_outline", 0xe8fd)                                                                          \
    X(history, "history", 0xe889)                                                                            \
    X(home, "home", 0xe88a)                                                                                  \
    X(horizontalRule, "horizontal_rule", 0xf108)                                                             \
    X(image, "image", 0xe3f4)                                                                                \
    X(info, "info", 0xe88e)                                                                                  \
    X(lightbulb, "lightbulb", 0xe0f0)                                                                        \
    X(link, "link", 0xe157)                                                                                  \
    X(lock, "lock", 0xe897)                                                                                  \
    X(logout, "logout", 0xe9ba)                                                                              \
    X(mic, "mic", 0xe029)                                                                                    \
    X(micOff, "mic_off", 0xe02b)                                                                             \
    X(moreHoriz, "more_horiz", 0xe5d3)                                                                       \
    X(network, "language", 0xe894)                                                                           \
    X(paste, "content_paste", 0xe14f)                                                                        \
    X(pause, "pause", 0xe034)                                                                                \
    X(pauseCircle, "pause_circle", 0xe1a2)                                                                   \
    X(pdf, "picture_as_pdf", 0xe415)                                                                         \
    X(people, "people", 0xe7fb)                                                                              \
    X(peopleOutline, "people_outline", 0xe7fc)                                                               \
    X(person, "person", 0xe7fd)                                                                              \
    X(personAdd, "person_add", 0xe7fe)                                                                       \
    X(personOutline, "person_outline", 0xe7ff)                                                               \
    X(play, "play_arrow", 0xe037)                                                                            \
    X(privacy, "privacy_tip", 0xf0dc)                                                                        \
    X(psychology, "psychology", 0xea4a)                                                                      \
    X(questionAnswer, "question_answer", 0xe8af)                                                             \
    X(refresh, "refresh", 0xe5d5)                                                                            \
    X(restore, "restore", 0xe8b3)                                                                            \
    X(save, "save", 0xe161)                                                                                  \
    X(search, "search", 0xe8b6)                                                                              \
    X(send, "send", 0xe163)                                                                                  \
    X(settings, "settings", 0xe8b8)                                                                          \
    X(share, "share", 0xe80d)                                                                                \
    X(shield, "shield", 0xe9e0)                                                                              \
    X(slideshow, "slideshow", 0xe41b)                                                                        \
    X(sparkle, "auto_awesome", 0xe65f)                                                                       \
    X(star, "star", 0xe838)                                                                                  \
    X(starOutline, "star_border", 0xe83a)                                                                    \
    X(stop, "stop", 0xe047)                                                                                  \
    X(swapHoriz, "swap_horiz", 0xe8d4)                                                                       \
    X(swapVert, "swap_vert", 0xe8d5)                                                                         \
    X(tableChart, "table_chart", 0xe265)                                                                     \
    X(textSnippet, "text_snippet", 0xf1c6)                                                                   \
    X(trash, "delete", 0xe872)                                                                               \
    X(tune, "tune", 0xe429)                                                                                  \
    X(undo, "undo", 0xe166)                                                                                  \
    X(upload, "upload", 0xf09b)                                                                              \
    X(uploadFile, "upload_file", 0xe9fc)                                                                     \
    X(warning, "warning", 0xe002)

// The values run from 0 without gaps, in list order, and serve as indexes into the entry table and
// the glyph cache: add is 0, arrowBack 1, arrowDownward 2. Giving an enumerator a value of its
// own, or adding one outside the list, would break that indexing. A row inserted in the middle
// shifts the values after it, so store an icon by its name rather than its number if it has to
// outlive a build.
enum class AppIcon {
// Takes just the id of each row; the name and code point are accepted because the list passes
// three arguments to whatever macro it is given. It is undefined right after use so that it
// doesn't leak into files that include this header.
#define NORVALE_APP_ICON_ENUM(id, name, codePoint) id,
    // Each row becomes one enumerator followed by a comma, so add yields "add," and the last row
    // leaves a trailing comma, which C++ permits in an enum. An id must therefore be a valid
    // identifier and appear once; a repeated id stops the build here.
    NORVALE_APP_ICONS(NORVALE_APP_ICON_ENUM)
#undef NORVALE_APP_ICON_ENUM
};

// Every icon, in the order of the list above.
std::span<const AppIcon> allAppIcons();
// The icon's name in the set ("error_outline") and its code point in the font.
QString appIconName(AppIcon icon);
// Read from the entry table without opening the font: AppIcon::add gives 0xe145 even when no font
// file was found. To learn whether the icon can really be drawn, ask hasAppIconGlyph, which looks
// the code point up in the font.
char32_t appIconCodePoint(AppIcon icon);

// The icon font's file in the bundle, or an empty text when the program carries none.
QString iconFontPath();
// Whether the icon font is loaded and has a glyph for `icon`.
bool hasAppIconGlyph(AppIcon icon);

// Draws `icon` in `color`, fitted into `rect` (kept square and centred). Draws nothing when the
// font has no glyph for it.
void paintAppIcon(QPainter& painter, const QRectF& rect, AppIcon icon, const QColor& color);

// The icon as a QIcon of `size` logical pixels, painted from the font at the size and device pixel
// ratio each use asks for (so sharp at 125 % and 150 % too); asked for a pixmap larger than `size`,
// it gives one of `size`.
QIcon appIcon(AppIcon icon, const QColor& color, int size);

// The icon as an image of `size` logical pixels at `devicePixelRatio`, transparent elsewhere.
QImage appIconImage(AppIcon icon, const QColor& color, int size, qreal devicePixelRatio = 2.0);

// A fixed-size widget, transparent for the mouse, that shows one icon.
class AppIconView : public QWidget {
    Q_OBJECT
public:
    // `size` is the side of the square in logical pixels, and it is set as the widget's fixed
    // size, so a layout can't stretch or shrink it. There is no setter for it: showing an icon at
    // another size means setting the fixed size again or making a new view. As for other widgets,
    // a parent given here owns the view and deletes it.
    AppIconView(AppIcon icon, int size, const QColor& color, QWidget* parent = nullptr);

    // The icon last set, whether or not the font has a glyph for it; a blank view still reports
    // its icon here.
    AppIcon icon() const { return m_icon; }
    // Schedules a repaint when the icon differs from the current one, and does nothing for the
    // same icon, so it can be called on each state change without causing needless redraws. The
    // size stays as it was.
    void setIcon(AppIcon icon);
    // The colour is passed to the painter as it is, alpha included, so a half transparent colour
    // gives a half transparent icon over what lies behind the view.
    QColor color() const { return m_color; }
    // Repaints on a real change, as setIcon does. The view doesn't follow the theme by itself: its
    // owner has to pass the new colour in when the palette changes.
    void setColor(const QColor& color);

protected:
    // Draws the glyph over the whole widget and fills no background, which is why what lies behind
    // the view shows around the shape. It paints from the outline each time and keeps no pixmap,
    // so a new device pixel ratio needs no extra handling.
    void paintEvent(QPaintEvent* event) override;

private:
    // Starts as the constructor's icon and changes through setIcon, which also asks for the
    // repaint; assigning it directly would leave the old glyph on screen until something else
    // redraws the view.
    AppIcon m_icon;
    // Belongs to this view alone. The cached outlines carry no colour, so views showing the same
    // icon in different colours share one outline.
    QColor m_color;
};

} // namespace norvale::kit
