#pragma once
// The hidden device-link form: builds the shared record at start-up and owns the
// device-link socket.
#include <QObject>

class TFormRd : public QObject {
    Q_OBJECT
public:
    explicit TFormRd(QObject* parent = nullptr);
    ~TFormRd() override;
    void FormCreate();
};

extern TFormRd* FormRd;
