/*
 * Draws an SVG resource into a transparent pixmap sized in device pixels, then marks it with the
 * ratio.
 */
#include "VectorPicture.h"

#include <QPainter>
#include <QSvgRenderer>

namespace VectorPicture {

QPixmap pixmap(const QString& resource, const QSize& size, qreal ratio)
{
    QSvgRenderer renderer(resource);
    if (!renderer.isValid() || size.isEmpty() || ratio <= 0)
        return QPixmap();
    // A size of 48x48 at ratio 1.5 gives 72x72 pixels.
    QPixmap picture(size * ratio);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    picture.setDevicePixelRatio(ratio);
    return picture;
}

} // namespace VectorPicture
