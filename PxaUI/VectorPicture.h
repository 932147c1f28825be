#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// Pictures drawn from the program's vector icons at the pixel density of the
// screen they are shown on. QIcon keeps an icon resource named "*.png" as one
// bitmap of the drawing's own size, which is blown up (and blurred) when a
// large picture is shown on a scaled desktop; this draws the vector itself.
namespace VectorPicture {

// The drawing in `resource` at `size` device-independent pixels for a device
// pixel ratio of `ratio`; a null pixmap when the resource is not a drawing.
[[nodiscard]] QPixmap pixmap(const QString& resource, const QSize& size, qreal ratio);

} // namespace VectorPicture
