/*
 * Describes the JSON bodies of the account endpoints, each as a plain struct with the table of
 * keys and rules it is bound by. Register, for one, passes its body to json::bindBody with its
 * request type and gets back either a filled struct or an error, whose message it answers with
 * 400. The rules judge one field at a time, so comparing a password with its confirmation is left
 * to the handler.
 */
#pragma once

#include <string>

#include <boost/describe/class.hpp>

#include "app/accounts/models/accounts.hpp"
#include "json/request.hpp"

namespace velbrook::app::accounts {

// Writes the new account's name and address; the password is stored only as its hash.
struct RegisterRequest {
  User record;  // the stored fields it writes
  std::string Password;
  std::string ConfirmPassword;

  BOOST_DESCRIBE_CLASS(RegisterRequest, (), (record, Password, ConfirmPassword), (), ())

  static const json::RequestModel<RegisterRequest, User>& model() {
    using R = RegisterRequest;
    // Built on the first call and shared afterwards. The two writes entries fill record, from
    // which json::recordFrom makes the User; the passwords are separate fields, so their plain
    // text stays out of that record.
    static const json::RequestModel<R, User> model{
        "RegisterRequest",
        &R::record,
        {
            json::writes(&User::UserName, "required,min=3,max=50"),
            json::writes(&User::Email, "required,email"),
            json::field("password", &R::Password, "required,min=8"),
            json::field("confirm_password", &R::ConfirmPassword, "required,min=8"),
        }};
    return model;
  }
};

// The password has no minimum length here, unlike where one is set: a short one goes on to the
// password check instead of failing as a malformed request.
struct LoginRequest {
  std::string Email;
  std::string Password;

  BOOST_DESCRIBE_CLASS(LoginRequest, (), (Email, Password), (), ())

  static const json::RequestModel<LoginRequest>& model() {
    static const json::RequestModel<LoginRequest> model{
        "LoginRequest",
        {
            json::field("email", &LoginRequest::Email, "required,email"),
            json::field("password", &LoginRequest::Password, "required"),
        }};
    return model;
  }
};

// Only the token's presence is checked at this stage; RefreshToken validates it and compares it
// with the user's cutoff.
struct RefreshRequest {
  std::string RefreshToken;

  BOOST_DESCRIBE_CLASS(RefreshRequest, (), (RefreshToken), (), ())

  static const json::RequestModel<RefreshRequest>& model() {
    static const json::RequestModel<RefreshRequest> model{
        "RefreshRequest",
        {json::field("refresh_token", &RefreshRequest::RefreshToken, "required")}};
    return model;
  }
};

// An address to send a mail to (a password reset, a new verification link).
struct EmailRequest {
  std::string Email;

  BOOST_DESCRIBE_CLASS(EmailRequest, (), (Email), (), ())

  static const json::RequestModel<EmailRequest>& model() {
    static const json::RequestModel<EmailRequest> model{
        "EmailRequest", {json::field("email", &EmailRequest::Email, "required,email")}};
    return model;
  }
};

// Names no account: the token is the only field that can tell whose password is to change.
struct ResetPasswordRequest {
  std::string Token;
  std::string Password;
  std::string ConfirmPassword;

  BOOST_DESCRIBE_CLASS(ResetPasswordRequest, (), (Token, Password, ConfirmPassword), (), ())

  static const json::RequestModel<ResetPasswordRequest>& model() {
    using R = ResetPasswordRequest;
    static const json::RequestModel<R> model{
        "ResetPasswordRequest",
        {
            json::field("token", &R::Token, "required"),
            json::field("password", &R::Password, "required,min=8"),
            json::field("confirm_password", &R::ConfirmPassword, "required,min=8"),
        }};
    return model;
  }
};

// An account made by social sign-in has no password yet and sets one without current_password.
struct ChangePasswordRequest {
  // Carries no rule in the model, so the handler has to decide when it is needed.
  std::string CurrentPassword;
  std::string NewPassword;
  std::string ConfirmPassword;

  BOOST_DESCRIBE_CLASS(ChangePasswordRequest, (), (CurrentPassword, NewPassword, ConfirmPassword),
                       (), ())

  static const json::RequestModel<ChangePasswordRequest>& model() {
    using R = ChangePasswordRequest;
    static const json::RequestModel<R> model{
        "ChangePasswordRequest",
        {
            json::field("current_password", &R::CurrentPassword),
            json::field("new_password", &R::NewPassword, "required,min=8"),
            json::field("confirm_password", &R::ConfirmPassword, "required,min=8"),
        }};
    return model;
  }
};

}  // namespace velbrook::app::accounts
