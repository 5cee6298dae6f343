// The gender switch of the strength screen: three items (labels "Default", "Male", "Female") of the kit's
// choice row. On its first drawing, and whenever the screen asks ("strength.gender.detection"), it chooses
// the art's gender, detecting it first when the art has none; the busy overlay shows while detection runs
// and always goes again when the answer comes. Main thread only.
#pragma once

#include "library/Model.h"
#include "ui/UIStackViewHighlight.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace screens {

class StrengthGender : public ui::UIStackViewHighlight {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit StrengthGender(QQuickItem* parent = nullptr);

    // "default", "male", "female" (any case) to a gender; anything else is the default.
    static Model::Gender genderForLabel(const QString& text);
    // The item whose label names `gender`, or none.
    QQuickItem* itemFor(Model::Gender gender) const;

    void autoGenderDetection();
    bool isDetecting() const { return m_detecting; }

Q_SIGNALS:
    void detectionFinished();

protected:
    void firstDraw() override;

private:
    void choose(Model::Gender gender);
    bool m_detecting = false;
};

} // namespace screens
