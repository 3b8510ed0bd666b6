#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QSize>
#include <memory>

namespace qx {

// A paint device that forwards everything drawn on it to another painter, turning text
// into filled glyph outlines (the paint engine's default for text items) and clipping
// geometry itself, so that a target without text or clip support (an SVG writer) gets a
// faithful drawing that needs no font to show. Polylines are thinned to what can be seen
// at the device's resolution.
class OutlineDevice : public QPaintDevice {
public:
    OutlineDevice(QPainter* target, QSize size, double dpi);
    ~OutlineDevice() override;
    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    std::unique_ptr<QPaintEngine> engine_;
    QSize size_;
    double dpi_;
};

}  // namespace qx
