/*
 * Builds the title strip as a bold label followed by a stretch, so that a check box appended later
 * lands at the right end.
 */
#include "ui/page.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace velmora {

QFrame* titleBand(QWidget* parent, const QString& caption)
{
    auto* band = new QFrame(parent);
    band->setObjectName(QStringLiteral("TitleBand"));
    band->setFrameShape(QFrame::StyledPanel);
    auto* h = new QHBoxLayout(band);
    h->setContentsMargins(6, 2, 6, 2);
    auto* label = new QLabel(caption, band);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    h->addWidget(label);
    h->addStretch(1);
    return band;
}

QCheckBox* addTitleCheckBox(QFrame* band, const QString& caption, const QString& objectName)
{
    auto* box = new QCheckBox(caption, band);
    box->setObjectName(objectName);
    // Goes in behind titleBand's stretch, so several boxes stand in the order added; the band must
    // already have its layout.
    band->layout()->addWidget(box);
    return box;
}

} // namespace velmora
