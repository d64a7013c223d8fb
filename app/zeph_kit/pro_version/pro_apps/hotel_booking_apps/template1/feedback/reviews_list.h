#pragma once

#include "app/zeph_kit_core/model/generic_item.h"
#include "app/zeph_kit_core/model/review.h"

#include <QWidget>

#include <vector>

class ZKSegmentBar;

// The reviews of a stay: the sample rating summary, a segment bar of star
// counts, and the sample reviews. Every segment shows the same reviews.
class ReviewsList final : public QWidget {
    Q_OBJECT
public:
    explicit ReviewsList(QWidget *parent = nullptr);

    [[nodiscard]] static std::vector<GenericItem> segments();
    [[nodiscard]] const std::vector<ReviewModel> &reviews() const { return _reviews; }
    [[nodiscard]] ZKSegmentBar *segmentBar() const { return _segmentBar; }

private:
    std::vector<ReviewModel> _reviews;
    ZKSegmentBar *_segmentBar = nullptr;
};
