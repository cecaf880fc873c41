#pragma once
// Inside the UI layer only: what CDC and CBitmap hold.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <memory>
#include <vector>

#include "platform/ui/CDC.h"

namespace vyn::ui {

struct BitmapImpl {
    QImage image;
    CDC* selectedInto = nullptr;
};

struct DCState {
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    CFont* font = nullptr;
    COLORREF textColour = 0;
    COLORREF bkColour = 0x00FFFFFF;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    UINT textAlign = TA_LEFT | TA_TOP;
    QPoint position;
    QPoint viewportOrigin;
    bool clipped = false;
    QRegion clip;
};

struct DCImpl {
    QPainter* painter = nullptr;           // the painter drawing now
    std::unique_ptr<QPainter> ownPainter;  // when this DC began it
    QImage* target = nullptr;              // the pixels drawn on
    QImage scratch;                        // a memory DC without a bitmap draws on 1 x 1 pixel
    CBitmap* bitmap = nullptr;
    bool memoryDC = false;
    bool baseClipped = false;  // a paint pass clips to the invalid area
    QRegion baseClip;
    QPoint deviceOrigin;  // where client (0, 0) lies in the target: a window's frame
    DCState state;
    std::vector<DCState> saved;

    void Begin(QImage* image);
    void End();
    void ApplyClip();
    QRect TargetArea() const;  // the target's pixels in the painter's coordinates
    QPen CurrentPen() const;
    QBrush CurrentBrush() const;
    QFont CurrentFont() const;
    void SetRop(QPainter& p) const;
};

QFont QFontFromLogFont(const LOGFONT& lf);
QFont DefaultGuiFont();

}  // namespace vyn::ui
