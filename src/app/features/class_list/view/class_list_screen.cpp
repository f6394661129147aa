#include "features/class_list/view/class_list_screen.h"

#include "core/di/injection_container.h"
#include "core/services/database_sync_service.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_exit_button.h"
#include "core/widgets/app_version_label.h"
#include "core/widgets/busy_icon.h"
#include "core/widgets/clamped_label.h"
#include "core/widgets/flow_layout.h"
#include "features/class_list/view/exam_list_placeholder_page.h"
#include "features/class_list/viewmodel/class_list_bloc/class_list_bloc.h"
#include "platform/icons.h"
#include "platform/navigator.h"
#include "platform/notices.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <functional>

namespace veltra {

namespace {

constexpr int kCardHeight = 250;
constexpr int kCardSpacing = 14;
constexpr int kThreeColumnWidth = 1160;
constexpr int kTwoColumnWidth = 760;
constexpr int kOneRowFilterBarWidth = 920;
constexpr int kSearchFieldWidth = 330;
constexpr int kPlaceholderCardMaxWidth = 420;
constexpr int kMessageMaxWidth = 420;
constexpr int kDetailMaxWidth = 210;
constexpr int kPageMargin = 24;

const ColorScheme &colors() {
    static const AppTheme theme = AppTheme::light();
    return theme.colors();
}

QIcon icon(const QString &name, const QColor &color) { return platform::Icons::icon(name, color); }

QString css(const QColor &color) { return color.name(QColor::HexRgb); }

// Cards of equal height in 1, 2 or 3 columns, chosen by the available width.
class CardGridLayout : public QLayout {
public:
    explicit CardGridLayout(QWidget *parent, int maxItemWidth = 0) : QLayout(parent), maxItemWidth_(maxItemWidth) {}
    ~CardGridLayout() override {
        while (QLayoutItem *item = takeAt(0)) delete item;
    }

    static int columnsFor(int width) {
        if (width >= kThreeColumnWidth) return 3;
        if (width >= kTwoColumnWidth) return 2;
        return 1;
    }

    void addItem(QLayoutItem *item) override { items_.append(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QMargins m = contentsMargins();
        const int columns = columnsFor(width - m.left() - m.right());
        const int rows = (visibleCount() + columns - 1) / columns;
        return m.top() + m.bottom() + (rows > 0 ? rows * kCardHeight + (rows - 1) * kCardSpacing : 0);
    }
    QSize sizeHint() const override { return QSize(kTwoColumnWidth, heightForWidth(kTwoColumnWidth)); }
    QSize minimumSize() const override {
        const QMargins m = contentsMargins();
        return QSize(m.left() + m.right() + 120, m.top() + m.bottom() + (visibleCount() ? kCardHeight : 0));
    }
    void setGeometry(const QRect &rect) override {
        QLayout::setGeometry(rect);
        const QRect area = rect.marginsRemoved(contentsMargins());
        const int columns = columnsFor(area.width());
        int width = (area.width() - (columns - 1) * kCardSpacing) / columns;
        if (maxItemWidth_ > 0) width = qMin(width, maxItemWidth_);
        int index = 0;
        for (QLayoutItem *item : items_) {
            if (item->isEmpty()) continue;
            const int row = index / columns;
            const int column = index % columns;
            item->setGeometry(QRect(area.x() + column * (width + kCardSpacing),
                                    area.y() + row * (kCardHeight + kCardSpacing), width, kCardHeight));
            ++index;
        }
    }

private:
    int visibleCount() const {
        return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](QLayoutItem *i) { return !i->isEmpty(); }));
    }

    QList<QLayoutItem *> items_;
    int maxItemWidth_;
};

// Search field, selector, sort menu, clear button and count: one row from 920 px on, otherwise
// the search field alone on top, the controls wrapping below it and the count underneath.
class FilterBarLayout : public QLayout {
public:
    enum Slot { Search, Selector, Sort, Clear, Count, SlotCount };
    static constexpr int kGap = 12;

    explicit FilterBarLayout(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~FilterBarLayout() override {
        while (QLayoutItem *item = takeAt(0)) delete item;
    }

    void addItem(QLayoutItem *item) override { items_.append(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return QSize(kOneRowFilterBarWidth, heightForWidth(kOneRowFilterBarWidth)); }
    QSize minimumSize() const override { return QSize(200, heightForWidth(200)); }
    void setGeometry(const QRect &rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    QSize hint(int slot) const {
        QLayoutItem *item = items_.value(slot);
        if (!item || item->isEmpty()) return {};
        return item->sizeHint().expandedTo(item->minimumSize());
    }
    void place(int slot, const QRect &r, bool apply) const {
        if (apply && items_.value(slot) && !items_[slot]->isEmpty()) items_[slot]->setGeometry(r);
    }

    int arrange(const QRect &rect, bool apply) const {
        if (items_.size() < SlotCount) return 0;
        const int width = rect.width();
        if (width >= kOneRowFilterBarWidth) {
            int height = 0;
            for (int s = 0; s < SlotCount; ++s) height = qMax(height, hint(s).height());
            auto centred = [&](int x, QSize size) {
                return QRect(x, rect.y() + (height - size.height()) / 2, size.width(), size.height());
            };
            int x = rect.x();
            place(Search, centred(x, QSize(kSearchFieldWidth, hint(Search).height())), apply);
            x += kSearchFieldWidth + kGap;
            for (int s : {Selector, Sort, Clear}) {
                const QSize size = hint(s);
                if (size.isEmpty()) continue;
                place(s, centred(x, size), apply);
                x += size.width() + kGap;
            }
            const QSize count = hint(Count);
            place(Count, centred(rect.x() + width - count.width(), count), apply);
            return height;
        }
        int y = rect.y();
        const QSize search = hint(Search);
        place(Search, QRect(rect.x(), y, width, search.height()), apply);
        y += search.height() + kGap;
        int x = rect.x();
        int rowHeight = 0;
        for (int s : {Selector, Sort, Clear}) {
            const QSize size = hint(s);
            if (size.isEmpty()) continue;
            if (x > rect.x() && x + size.width() > rect.x() + width) {
                x = rect.x();
                y += rowHeight + 8;
                rowHeight = 0;
            }
            place(s, QRect(x, y, qMin(size.width(), width), size.height()), apply);
            x += size.width() + kGap;
            rowHeight = qMax(rowHeight, size.height());
        }
        y += rowHeight + 8;
        const QSize count = hint(Count);
        place(Count, QRect(rect.x() + width - count.width(), y, count.width(), count.height()), apply);
        y += count.height();
        return y - rect.y();
    }

    QList<QLayoutItem *> items_;
};

QString titleOf(const ClassListModel &c) {
    return c.classCode() ? *c.classCode() : QStringLiteral("Class ") + QString::number(c.classId());
}

// The first character of the trimmed title, upper-cased; "?" when there is none.
QString avatarLetter(const QString &title) {
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

QString examBadgeText(qint64 count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" exam") : QStringLiteral(" exams"));
}

// One enrolment: accent strip, avatar, title, name, chevron, detail chips, exam badge, "View".
class ClassListCard : public QFrame {
public:
    ClassListCard(const ClassListEnrollmentModel &enrollment, std::function<void()> onOpen, QWidget *parent)
        : QFrame(parent), onOpen_(std::move(onOpen)) {
        setObjectName(QStringLiteral("classListCard"));
        setCursor(Qt::PointingHandCursor);
        const ColorScheme &c = colors();
        const ClassListModel &model = enrollment.classList();
        const bool hasExams = enrollment.examCount() >= 1;
        accent_ = hasExams ? c.primary : c.tertiary;
        setProperty("hasExams", hasExams);

        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(18, 22, 18, 16);
        layout->setSpacing(12);

        auto *top = new QHBoxLayout;
        top->setSpacing(12);
        const QString title = titleOf(model);
        auto *avatar = new QLabel(avatarLetter(title), this);
        avatar->setObjectName(QStringLiteral("classAvatar"));
        avatar->setFixedSize(44, 44);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px; font-size: 20px; "
                                             "font-weight: bold;")
                                  .arg(css(hasExams ? c.primaryContainer : c.tertiaryContainer),
                                       css(hasExams ? c.onPrimaryContainer : c.onTertiaryContainer)));
        top->addWidget(avatar, 0, Qt::AlignTop);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleLabel = new ClampedLabel(title, 1, this);
        titleLabel->setObjectName(QStringLiteral("classTitle"));
        titleLabel->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600; color: %1;").arg(css(c.onSurface)));
        texts->addWidget(titleLabel);
        auto *name = new ClampedLabel(model.className().value_or(QStringLiteral("Unnamed class")), 2, this);
        name->setObjectName(QStringLiteral("className"));
        name->setStyleSheet(QStringLiteral("font-size: 14px; color: %1;").arg(css(c.onSurfaceVariant)));
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        texts->addWidget(name);
        top->addLayout(texts, 1);

        auto *chevron = new QLabel(QStringLiteral("chevron_right"), this);
        chevron->setFont(platform::Icons::font(24));
        chevron->setStyleSheet(QStringLiteral("font-family: \"Material Icons\"; font-size: 24px; color: %1;")
                                   .arg(css(c.onSurfaceVariant)));
        top->addWidget(chevron, 0, Qt::AlignTop);
        layout->addLayout(top);

        auto *details = new QWidget(this);
        details->setObjectName(QStringLiteral("classDetails"));
        auto *flow = new FlowLayout(details, 8, 8);
        for (const auto &[label, value] : {std::pair{QStringLiteral("School year"), model.schoolYearDisplay()},
                                           std::pair{QStringLiteral("Period"), model.schoolPeriodDisplay()},
                                           std::pair{QStringLiteral("Teacher"), model.teacherDisplay()}}) {
            if (!value) continue;
            auto *chip = new ClampedLabel(label + QStringLiteral(": ") + *value, 1, details);
            chip->setObjectName(QStringLiteral("classDetail"));
            chip->setContentsMargins(10, 4, 10, 4);
            chip->setMaximumWidth(kDetailMaxWidth);
            // A clamped label ignores its width hint by default, which a flow layout reads as 0.
            chip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            chip->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; font-size: 12.5px;")
                                    .arg(css(c.surfaceContainerHigh), css(c.onSurfaceVariant)));
            flow->addWidget(chip);
        }
        layout->addWidget(details);
        layout->addStretch(1);

        auto *bottom = new QHBoxLayout;
        bottom->setSpacing(8);
        auto *badge = new QWidget(this);
        badge->setObjectName(QStringLiteral("examBadge"));
        badge->setAttribute(Qt::WA_StyledBackground);
        badge->setStyleSheet(QStringLiteral("#examBadge { background: %1; border-radius: 14px; } "
                                            "#examBadge QLabel { color: %2; background: transparent; }")
                                 .arg(css(hasExams ? c.primaryContainer : c.surfaceContainerHigh),
                                      css(hasExams ? c.onPrimaryContainer : c.onSurfaceVariant)));
        auto *badgeRow = new QHBoxLayout(badge);
        badgeRow->setContentsMargins(10, 4, 12, 4);
        badgeRow->setSpacing(6);
        auto *badgeIcon = new QLabel(QStringLiteral("assignment"), badge);
        badgeIcon->setFont(platform::Icons::font(16));
        badgeIcon->setStyleSheet(QStringLiteral("font-family: \"Material Icons\"; font-size: 16px;"));
        badgeRow->addWidget(badgeIcon);
        auto *badgeText = new QLabel(examBadgeText(enrollment.examCount()), badge);
        badgeText->setObjectName(QStringLiteral("examBadgeText"));
        badgeText->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600;"));
        badgeRow->addWidget(badgeText);
        bottom->addWidget(badge, 0, Qt::AlignVCenter);
        bottom->addStretch(1);
        auto *view = new QPushButton(icon(QStringLiteral("visibility"), c.onSecondaryContainer), QStringLiteral("View"), this);
        view->setObjectName(QStringLiteral("viewClassButton"));
        view->setCursor(Qt::PointingHandCursor);
        view->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; padding: 8px 16px; } "
                                           "QPushButton:hover { background: %3; }")
                                .arg(css(c.secondaryContainer), css(c.onSecondaryContainer), css(c.outlineVariant)));
        QObject::connect(view, &QPushButton::clicked, this, [this] { open(); });
        bottom->addWidget(view);
        layout->addLayout(bottom);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ColorScheme &c = colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, 12, 12);
        p.fillPath(path, underMouse() ? c.surfaceContainerLow : c.surfaceContainerLowest);
        p.save();
        p.setClipPath(path);
        p.fillRect(QRectF(r.left(), r.top(), r.width(), 5), accent_);
        p.restore();
        p.setPen(QPen(c.outlineVariant, 1));
        p.drawPath(path);
    }
    void enterEvent(QEnterEvent *event) override {
        QFrame::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override {
        QFrame::leaveEvent(event);
        update();
    }
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton) event->accept();
        else QFrame::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
        else QFrame::mouseReleaseEvent(event);
    }

private:
    void open() {
        if (onOpen_) onOpen_();
    }

    std::function<void()> onOpen_;
    QColor accent_;
};

// Centred, at most 420 px wide: a large icon, a bold title, the text and an optional button.
QWidget *messageView(const QString &objectName, const QString &iconName, const QColor &iconColor,
                     const QString &title, const QString &text, QWidget *button) {
    const ColorScheme &c = colors();
    auto *page = new QWidget;
    page->setObjectName(objectName);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    outer->addStretch(1);
    auto *box = new QWidget(page);
    box->setMaximumWidth(kMessageMaxWidth);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *iconLabel = new QLabel(iconName, box);
    iconLabel->setObjectName(QStringLiteral("messageIcon"));
    iconLabel->setFont(platform::Icons::font(56));
    iconLabel->setStyleSheet(QStringLiteral("font-family: \"Material Icons\"; font-size: 56px; color: %1;").arg(css(iconColor)));
    iconLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(iconLabel);
    auto *titleLabel = new QLabel(title, box);
    titleLabel->setObjectName(QStringLiteral("messageTitle"));
    titleLabel->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    layout->addWidget(titleLabel);
    auto *textLabel = new QLabel(text, box);
    textLabel->setObjectName(QStringLiteral("messageText"));
    textLabel->setStyleSheet(QStringLiteral("font-size: 14px; color: %1;").arg(css(c.onSurfaceVariant)));
    textLabel->setAlignment(Qt::AlignCenter);
    textLabel->setWordWrap(true);
    layout->addWidget(textLabel);
    if (button) {
        layout->addSpacing(8);
        button->setParent(box);
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }
    outer->addWidget(box, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return page;
}

QFrame *placeholderBlock(QWidget *parent, int radius) {
    auto *block = new QFrame(parent);
    block->setObjectName(QStringLiteral("placeholderBlock"));
    block->setStyleSheet(QStringLiteral("#placeholderBlock { background: %1; border-radius: %2px; }")
                             .arg(css(colors().surfaceContainerHigh))
                             .arg(radius));
    return block;
}

// The sort menu's button: sort icon, the current key's short label and a drop-down arrow.
class SortButton : public QPushButton {
public:
    explicit SortButton(QWidget *parent) : QPushButton(parent) {
        const ColorScheme &c = colors();
        setObjectName(QStringLiteral("sortButton"));
        setToolTip(QStringLiteral("Sort class list"));
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QPushButton#sortButton { padding: 0; border-radius: 20px; } "
                                     "QPushButton#sortButton QLabel { background: transparent; color: %1; }")
                          .arg(css(c.primary)));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 0, 8, 0);
        row->setSpacing(6);
        auto *sortIcon = new QLabel(QStringLiteral("sort"), this);
        sortIcon->setFont(platform::Icons::font(20));
        sortIcon->setStyleSheet(QStringLiteral("font-family: \"Material Icons\"; font-size: 20px;"));
        row->addWidget(sortIcon);
        label_ = new QLabel(this);
        label_->setObjectName(QStringLiteral("sortLabel"));
        label_->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 500;"));
        row->addWidget(label_);
        auto *arrow = new QLabel(QStringLiteral("arrow_drop_down"), this);
        arrow->setFont(platform::Icons::font(22));
        arrow->setStyleSheet(QStringLiteral("font-family: \"Material Icons\"; font-size: 22px;"));
        row->addWidget(arrow);
        for (QLabel *l : {sortIcon, label_, arrow}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(40);
    }
    QLabel *label() const { return label_; }
    QSize sizeHint() const override { return QSize(layout()->sizeHint().width(), 40); }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QLabel *label_;
};

struct FilterChoice {
    QString label;
    QString icon;
    QString objectName;
};

const std::array<FilterChoice, 3> &filterChoices() {
    static const std::array<FilterChoice, 3> choices{{
        {QStringLiteral("All"), QStringLiteral("grid_view"), QStringLiteral("filterAll")},
        {QStringLiteral("With exams"), QStringLiteral("assignment"), QStringLiteral("filterWithExams")},
        {QStringLiteral("No exams"), QStringLiteral("inbox"), QStringLiteral("filterNoExams")},
    }};
    return choices;
}

struct SortChoice {
    QString menuText;
    QString label;
};

const std::array<SortChoice, 3> &sortChoices() {
    static const std::array<SortChoice, 3> choices{{
        {QStringLiteral("Sort by code"), QStringLiteral("Code")},
        {QStringLiteral("Sort by name"), QStringLiteral("Name")},
        {QStringLiteral("Sort by exam count"), QStringLiteral("Exams")},
    }};
    return choices;
}

}  // namespace

ClassListScreen::ClassListScreen(UserModel user, QWidget *parent) : QWidget(parent), user_(std::move(user)) {
    setObjectName(QStringLiteral("classListScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#classListScreen { background: %1; }").arg(css(colors().surface)));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    body_ = new QStackedWidget(this);
    body_->setObjectName(QStringLiteral("classListBody"));
    layout->addWidget(body_, 1);

    const ColorScheme &c = colors();
    loadingView_ = buildLoadingView();
    body_->addWidget(loadingView_);

    retryIcon_ = icon(QStringLiteral("refresh"), c.onPrimary);
    retryButton_ = new QPushButton(retryIcon_, QStringLiteral("Retry"));
    retryButton_->setObjectName(QStringLiteral("retryButton"));
    retryButton_->setProperty("kind", QStringLiteral("filled"));
    retryButton_->setCursor(Qt::PointingHandCursor);
    retryBusy_ = new BusyIcon(retryButton_, c.onSurfaceVariant);
    connect(retryButton_, &QPushButton::clicked, this, [this] { refreshClassList(); });
    failureView_ = messageView(QStringLiteral("classListFailureView"), QStringLiteral("error_outline"), c.error,
                               QStringLiteral("Class list unavailable"), ClassListBloc::failureMessage(), retryButton_);
    body_->addWidget(failureView_);

    emptyView_ = messageView(QStringLiteral("classListEmptyView"), QStringLiteral("school"), c.primary,
                             QStringLiteral("No classes found"),
                             QStringLiteral("Your synced account is not enrolled in any class list."), nullptr);
    body_->addWidget(emptyView_);

    loadedView_ = new QWidget;
    loadedView_->setObjectName(QStringLiteral("classListLoadedView"));
    auto *loaded = new QVBoxLayout(loadedView_);
    loaded->setContentsMargins(0, 0, 0, 0);
    loaded->setSpacing(0);
    auto *barHolder = new QWidget(loadedView_);
    auto *barLayout = new QVBoxLayout(barHolder);
    barLayout->setContentsMargins(kPageMargin, 16, kPageMargin, 14);
    barLayout->addWidget(buildFilterBar());
    loaded->addWidget(barHolder);

    results_ = new QStackedWidget(loadedView_);
    gridScroll_ = new QScrollArea(results_);
    gridScroll_->setObjectName(QStringLiteral("classListGridScroll"));
    gridScroll_->setFrameShape(QFrame::NoFrame);
    gridScroll_->setWidgetResizable(true);
    gridScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridScroll_->viewport()->setAutoFillBackground(false);
    grid_ = new QWidget;
    grid_->setObjectName(QStringLiteral("classListGrid"));
    auto *gridLayout = new CardGridLayout(grid_);
    gridLayout->setContentsMargins(kPageMargin, 2, kPageMargin, kPageMargin);
    gridScroll_->setWidget(grid_);
    results_->addWidget(gridScroll_);

    auto *clear = new QPushButton(icon(QStringLiteral("close"), c.primary), QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("noMatchClearButton"));
    clear->setCursor(Qt::PointingHandCursor);
    connect(clear, &QPushButton::clicked, this, [this] { clearFilters(); });
    noMatchView_ = messageView(QStringLiteral("classListNoMatchView"), QStringLiteral("filter_alt_off"),
                               c.onSurfaceVariant, QStringLiteral("No matching classes"),
                               QStringLiteral("Adjust the search text or availability filter."), clear);
    results_->addWidget(noMatchView_);
    loaded->addWidget(results_, 1);
    body_->addWidget(loadedView_);

    blankView_ = new QWidget;
    body_->addWidget(blankView_);

    classListBloc_ = sl.get<ClassListBloc>();
    connect(classListBloc_.get(), &platform::BlocBase::stateChanged, this, &ClassListScreen::render);
    render();
    reloadClassList();
}

ClassListScreen::~ClassListScreen() {
    if (classListBloc_) classListBloc_->close();
}

qint64 ClassListScreen::studentId() const { return user_.student().id(); }

QString ClassListScreen::studentName() const {
    const QString displayName = user_.student().displayName();
    if (!displayName.isEmpty()) return displayName;
    if (user_.username()) return *user_.username();
    return QStringLiteral("Student");
}

std::optional<QString> ClassListScreen::headerUserCode() const {
    if (user_.student().userCode()) return user_.student().userCode();
    return user_.userCode();
}

QWidget *ClassListScreen::buildHeader() {
    const ColorScheme &c = colors();
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("classListHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#classListHeader { background: %1; border-bottom: 1px solid %2; }")
                              .arg(css(c.surfaceContainerLowest), css(c.outlineVariant)));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(kPageMargin, 16, kPageMargin, 14);
    row->setSpacing(10);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Class List"), header);
    title->setObjectName(QStringLiteral("classListTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 600; color: %1;").arg(css(c.onSurface)));
    texts->addWidget(title);
    const std::optional<QString> code = headerUserCode();
    const QString line = code && !code->isEmpty() ? studentName() + QStringLiteral("  |  ") + *code : studentName();
    auto *student = new ClampedLabel(line, 1, header);
    student->setObjectName(QStringLiteral("studentLine"));
    student->setStyleSheet(QStringLiteral("font-size: 15px; color: %1;").arg(css(c.onSurface)));
    texts->addWidget(student);
    texts->addWidget(new AppVersionLabel(AppVersionLabel::Background::surface, header));
    row->addLayout(texts, 1);

    refreshIcon_ = icon(QStringLiteral("refresh"), c.primary);
    syncButton_ = new QToolButton(header);
    syncButton_->setObjectName(QStringLiteral("syncClassListButton"));
    syncButton_->setProperty("kind", QStringLiteral("outlinedIcon"));
    syncButton_->setIcon(refreshIcon_);
    syncButton_->setIconSize(QSize(22, 22));
    syncButton_->setToolTip(QStringLiteral("Sync class list"));
    syncButton_->setCursor(Qt::PointingHandCursor);
    syncBusy_ = new BusyIcon(syncButton_, c.primary, 20);
    connect(syncButton_, &QToolButton::clicked, this, [this] { refreshClassList(); });
    row->addWidget(syncButton_, 0, Qt::AlignVCenter);
    row->addWidget(new AppExitButton(header), 0, Qt::AlignVCenter);
    return header;
}

QWidget *ClassListScreen::buildFilterBar() {
    const ColorScheme &c = colors();
    filterBar_ = new QWidget;
    filterBar_->setObjectName(QStringLiteral("classListFilterBar"));
    auto *layout = new FilterBarLayout(filterBar_);

    searchField_ = new QLineEdit(filterBar_);
    searchField_->setObjectName(QStringLiteral("classSearchField"));
    searchField_->setPlaceholderText(QStringLiteral("Search class code or name"));
    searchField_->addAction(icon(QStringLiteral("search"), c.onSurfaceVariant), QLineEdit::LeadingPosition);
    clearSearchAction_ = searchField_->addAction(icon(QStringLiteral("close"), c.onSurfaceVariant), QLineEdit::TrailingPosition);
    clearSearchAction_->setObjectName(QStringLiteral("clearSearchAction"));
    clearSearchAction_->setToolTip(QStringLiteral("Clear search"));
    clearSearchAction_->setVisible(false);
    connect(clearSearchAction_, &QAction::triggered, this, [this] { searchField_->clear(); });
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString &text) {
        searchText_ = text;
        updateFilterControls();
        render();
    });
    searchField_->setFixedHeight(42);
    layout->addWidget(searchField_);

    auto *selector = new QWidget(filterBar_);
    selector->setObjectName(QStringLiteral("filterSelector"));
    selector->setStyleSheet(
        QStringLiteral("#filterSelector QPushButton { border: 1px solid %1; border-radius: 0; padding: 0 14px; "
                       "background: transparent; color: %2; min-height: 38px; max-height: 38px; } "
                       "#filterSelector QPushButton:hover { background: %5; } "
                       "#filterSelector QPushButton:checked { background: %3; color: %4; } "
                       "#filterSelector QPushButton#filterAll { border-top-left-radius: 20px; "
                       "border-bottom-left-radius: 20px; } "
                       "#filterSelector QPushButton#filterNoExams { border-top-right-radius: 20px; "
                       "border-bottom-right-radius: 20px; } "
                       "#filterSelector QPushButton#filterWithExams, #filterSelector QPushButton#filterNoExams "
                       "{ border-left: none; }")
            .arg(css(c.outline), css(c.onSurface), css(c.secondaryContainer), css(c.onSecondaryContainer),
                 css(c.surfaceContainerHigh)));
    auto *segments = new QHBoxLayout(selector);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    filterGroup_ = new QButtonGroup(selector);
    filterGroup_->setExclusive(true);
    for (int i = 0; i < static_cast<int>(filterChoices().size()); ++i) {
        auto *button = new QPushButton(filterChoices()[i].label, selector);
        button->setObjectName(filterChoices()[i].objectName);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(18, 18));
        filterGroup_->addButton(button, i);
        segments->addWidget(button);
    }
    filterGroup_->button(0)->setChecked(true);
    connect(filterGroup_, &QButtonGroup::idClicked, this, [this](int id) { setFilter(static_cast<ClassFilter>(id)); });
    layout->addWidget(selector);

    auto *sortButton = new SortButton(filterBar_);
    sortButton_ = sortButton;
    sortLabel_ = sortButton->label();
    sortMenu_ = new QMenu(sortButton_);
    sortMenu_->setObjectName(QStringLiteral("sortMenu"));
    sortActions_ = new QActionGroup(sortMenu_);
    sortActions_->setExclusive(true);
    for (int i = 0; i < static_cast<int>(sortChoices().size()); ++i) {
        QAction *action = sortMenu_->addAction(sortChoices()[i].menuText);
        action->setCheckable(true);
        action->setData(i);
        sortActions_->addAction(action);
        connect(action, &QAction::triggered, this, [this, i] { setSort(static_cast<ClassSort>(i)); });
    }
    // popup(), not exec(): no nested event loop.
    connect(sortButton_, &QPushButton::clicked, this,
            [this] { sortMenu_->popup(sortButton_->mapToGlobal(QPoint(0, sortButton_->height() + 4))); });
    layout->addWidget(sortButton_);

    clearFiltersButton_ = new QToolButton(filterBar_);
    clearFiltersButton_->setObjectName(QStringLiteral("clearFiltersButton"));
    clearFiltersButton_->setProperty("kind", QStringLiteral("outlinedIcon"));
    clearFiltersButton_->setIcon(icon(QStringLiteral("filter_alt_off"), c.primary));
    clearFiltersButton_->setIconSize(QSize(20, 20));
    clearFiltersButton_->setToolTip(QStringLiteral("Clear filters"));
    clearFiltersButton_->setCursor(Qt::PointingHandCursor);
    connect(clearFiltersButton_, &QToolButton::clicked, this, [this] { clearFilters(); });
    layout->addWidget(clearFiltersButton_);

    countLabel_ = new QLabel(filterBar_);
    countLabel_->setObjectName(QStringLiteral("classCountLabel"));
    countLabel_->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 500; color: %1;").arg(css(c.onSurfaceVariant)));
    layout->addWidget(countLabel_);

    updateFilterControls();
    return filterBar_;
}

QWidget *ClassListScreen::buildLoadingView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("classListLoadingView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(kPageMargin, 16, kPageMargin, kPageMargin);
    layout->setSpacing(16);
    QFrame *bar = placeholderBlock(view, 8);
    bar->setFixedHeight(44);
    layout->addWidget(bar);
    auto *cards = new QWidget(view);
    auto *grid = new CardGridLayout(cards, kPlaceholderCardMaxWidth);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 6; ++i) grid->addWidget(placeholderBlock(cards, 12));
    layout->addWidget(cards);
    layout->addStretch(1);
    return view;
}

void ClassListScreen::reloadClassList() { classListBloc_->add(ClassListRequested{studentId()}); }

void ClassListScreen::refreshClassList() {
    if (syncing_) return;
    syncAndReloadClassList();
}

QCoro::Task<> ClassListScreen::syncAndReloadClassList() {
    QPointer<ClassListScreen> self(this);
    setSyncing(true);
    bool synced = false;
    qint64 totalRows = 0;
    try {
        std::shared_ptr<DatabaseSyncService> service = sl.get<DatabaseSyncService>();
        auto syncing = service->syncServerData();
        const DatabaseSyncResult result = co_await std::move(syncing);
        totalRows = result.totalRows();
        synced = true;
    } catch (...) {
        // The error is not shown; the local list stays.
    }
    if (!self) co_return;
    reloadClassList();
    showSnackBar(synced ? QStringLiteral("Database synced. ") + QString::number(totalRows) +
                              QStringLiteral(" records updated.")
                        : QStringLiteral("Sync failed. Showing the last local class list."));
    setSyncing(false);
}

void ClassListScreen::setSyncing(bool syncing) {
    syncing_ = syncing;
    syncButton_->setEnabled(!syncing);
    syncButton_->setToolTip(syncing ? QStringLiteral("Syncing class list") : QStringLiteral("Sync class list"));
    retryButton_->setEnabled(!syncing);
    retryButton_->setText(syncing ? QStringLiteral("Syncing...") : QStringLiteral("Retry"));
    if (syncing) {
        syncBusy_->start();
        retryBusy_->start();
    } else {
        syncBusy_->stop(refreshIcon_);
        retryBusy_->stop(retryIcon_);
    }
}

QList<ClassListEnrollmentModel> ClassListScreen::applyFilters(const QList<ClassListEnrollmentModel> &classLists) const {
    return applyFilters(classLists, searchText_, filter_, sort_);
}

QList<ClassListEnrollmentModel> ClassListScreen::applyFilters(const QList<ClassListEnrollmentModel> &classLists,
                                                              const QString &searchText, ClassFilter filter,
                                                              ClassSort sort) {
    const QString query = searchText.trimmed().toLower();
    QList<ClassListEnrollmentModel> kept;
    for (const ClassListEnrollmentModel &e : classLists) {
        const ClassListModel &c = e.classList();
        const bool matchesSearch = query.isEmpty() || c.classCode().value_or(QString()).toLower().contains(query) ||
                                   c.className().value_or(QString()).toLower().contains(query);
        bool matchesFilter = true;
        switch (filter) {
            case ClassFilter::all:
                break;
            case ClassFilter::withExams:
                matchesFilter = e.examCount() >= 1;
                break;
            case ClassFilter::noExams:
                matchesFilter = e.examCount() == 0;
                break;
        }
        if (matchesSearch && matchesFilter) kept.append(e);
    }
    // No secondary key: equal keys keep no particular order.
    switch (sort) {
        case ClassSort::code:
            std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) {
                const auto key = [](const ClassListModel &c) { return c.classCode() ? c.classCode() : c.className(); };
                return compareText(key(a.classList()), key(b.classList())) < 0;
            });
            break;
        case ClassSort::name:
            std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) {
                return compareText(a.classList().className(), b.classList().className()) < 0;
            });
            break;
        case ClassSort::examCount:
            std::stable_sort(kept.begin(), kept.end(),
                             [](const auto &a, const auto &b) { return a.examCount() > b.examCount(); });
            break;
    }
    return kept;
}

int ClassListScreen::compareText(const std::optional<QString> &a, const std::optional<QString> &b) {
    // Lower-cased, then by UTF-16 code unit: the empty text sorts first.
    return QString::compare(a.value_or(QString()).toLower(), b.value_or(QString()).toLower(), Qt::CaseSensitive);
}

void ClassListScreen::clearFilters() {
    searchField_->clear();
    searchText_.clear();
    filter_ = ClassFilter::all;
    sort_ = ClassSort::code;
    updateFilterControls();
    render();
}

bool ClassListScreen::hasActiveFilters() const { return !searchText_.isEmpty() || filter_ != ClassFilter::all; }

void ClassListScreen::showSnackBar(const QString &text) { platform::Notices::show(this, text); }

QCoro::Task<> ClassListScreen::openClass(ClassListEnrollmentModel enrollment) {
    QPointer<ClassListScreen> self(this);
    platform::Navigator *navigator = platform::Navigator::of(this);
    if (!navigator) co_return;
    auto shown = navigator->push(new ExamListPlaceholderPage(user_, std::move(enrollment)));
    co_await std::move(shown);
    if (!self) co_return;
    // Exam counts may have changed while the exam list synchronised.
    reloadClassList();
}

void ClassListScreen::setFilter(ClassFilter filter) {
    filter_ = filter;
    updateFilterControls();
    render();
}

void ClassListScreen::setSort(ClassSort sort) {
    sort_ = sort;
    updateFilterControls();
    render();
}

void ClassListScreen::updateFilterControls() {
    const ColorScheme &c = colors();
    clearSearchAction_->setVisible(!searchText_.isEmpty());
    const int selected = static_cast<int>(filter_);
    for (int i = 0; i < static_cast<int>(filterChoices().size()); ++i) {
        QAbstractButton *button = filterGroup_->button(i);
        const bool on = i == selected;
        if (button->isChecked() != on) button->setChecked(on);
        button->setIcon(icon(on ? QStringLiteral("check") : filterChoices()[i].icon,
                             on ? c.onSecondaryContainer : c.onSurface));
    }
    const int sortIndex = static_cast<int>(sort_);
    sortLabel_->setText(sortChoices()[sortIndex].label);
    for (QAction *action : sortActions_->actions()) action->setChecked(action->data().toInt() == sortIndex);
    sortButton_->updateGeometry();
    clearFiltersButton_->setVisible(hasActiveFilters());
}

void ClassListScreen::render() {
    const ClassListState &state = classListBloc_->state();
    if (std::holds_alternative<ClassListInitial>(state) || std::holds_alternative<ClassListLoading>(state)) {
        body_->setCurrentWidget(loadingView_);
    } else if (const auto *failure = std::get_if<ClassListFailure>(&state)) {
        failureView_->findChild<QLabel *>(QStringLiteral("messageText"))->setText(failure->message);
        body_->setCurrentWidget(failureView_);
    } else if (const auto *loaded = std::get_if<ClassListLoaded>(&state)) {
        if (loaded->classLists.isEmpty()) {
            body_->setCurrentWidget(emptyView_);
        } else {
            renderLoaded(loaded->classLists);
            body_->setCurrentWidget(loadedView_);
        }
    } else {
        body_->setCurrentWidget(blankView_);
    }
}

void ClassListScreen::renderLoaded(const QList<ClassListEnrollmentModel> &classLists) {
    const QList<ClassListEnrollmentModel> shown = applyFilters(classLists);
    countLabel_->setText(QString::number(shown.size()) + QStringLiteral(" of ") + QString::number(classLists.size()));
    filterBar_->layout()->invalidate();
    if (shown.isEmpty()) {
        rebuildCards({});
        results_->setCurrentWidget(noMatchView_);
    } else {
        rebuildCards(shown);
        results_->setCurrentWidget(gridScroll_);
    }
}

void ClassListScreen::rebuildCards(const QList<ClassListEnrollmentModel> &shown) {
    QLayout *layout = grid_->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The card may be the one whose button is being handled right now.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const ClassListEnrollmentModel &enrollment : shown) {
        auto *card = new ClassListCard(
            enrollment, [this, enrollment] { openClass(enrollment); }, grid_);
        layout->addWidget(card);
        card->show();
    }
    layout->invalidate();
    grid_->updateGeometry();
}

}  // namespace veltra
