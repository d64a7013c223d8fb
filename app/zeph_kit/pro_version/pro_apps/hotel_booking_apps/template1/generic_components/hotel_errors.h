#pragma once

#include <QString>

#include <exception>

class QWidget;

// How the hotel pages report a request that failed.
namespace hotelErrors {

// "There was an error processing your request. Admin has been notified.
// Please try again later or email " and the support address (a setting).
[[nodiscard]] QString snackText();
void showSnack(const QWidget *context);
// The "129.1: ex=" and "129.2: stacktrace=" lines of an exception.
void printException(const std::exception &e);

} // namespace hotelErrors
