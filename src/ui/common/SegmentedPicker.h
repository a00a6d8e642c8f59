#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <utility>

class QButtonGroup;
class QPushButton;

// A row of joined buttons of which one is chosen, over text tags: the chosen one in the accent
// colour. A click reports the tag through `picked`; the owner shows its own value with
// setValue (a value outside the tags chooses none).
class SegmentedPicker : public QWidget
{
    Q_OBJECT

public:
    // (label, tag) pairs in display order.
    using Options = QList<std::pair<QString, QString>>;

    explicit SegmentedPicker(const Options &options, QWidget *parent = nullptr);

    void setValue(const QString &tag);
    QString value() const;
    QPushButton *segment(int index) const { return m_segments.value(index); }
    int count() const { return int(m_segments.size()); }

Q_SIGNALS:
    void picked(const QString &tag);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    Options m_options;
    QList<QPushButton *> m_segments;
    QString m_value;
};
