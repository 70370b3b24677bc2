#pragma once
// The texts of the bulk e-mail wizard, its progress window and its log, in one place.
namespace flockview::email {

inline constexpr char kWizardTitle[] = "Send Bulk Email";
inline constexpr char kPageRecipients[] = "Selecting Recipients";
inline constexpr char kPageCompose[] = "Composing the Email";
inline constexpr char kPageConfirm[] = "Confirmation";
inline constexpr char kWhoCaption[] = "Who do you want to send this email to:";
inline constexpr char kChoiceFoundSet[] = "&All the users represented in the current found set";
inline constexpr char kChoiceSelected[] = "All the &users represented by the currently selected reports";
inline constexpr char kAdditionalLabel[] =
    "Enter any additional recipients separated by spaces (jane@example.com john@example.com):";
inline constexpr char kNoRecipients[] = "You have not selected any recipients yet";
inline constexpr char kRecipientsSummary[] = "Based on your selection, your email will be addressed to these %d users:";
inline constexpr char kFromLabel[] = "From:";
inline constexpr char kFromHint[] = "(your email address)";
inline constexpr char kSubjectLabel[] = "Subject:";
inline constexpr char kMessageLabel[] = "Message (type your message below or copy and paste in a pre-written message)";
inline constexpr char kConfirmReady[] = "Your email is ready to be sent.";
inline constexpr char kConfirmBack[] = "Click 'Back' if you want to verify recipients or message content.";
inline constexpr char kConfirmOr[] = "or";
inline constexpr char kConfirmFinish[] = "Click 'Finish' to send the email now.";
inline constexpr char kConfirmQuestion[] = "Are you ready to send the email?";
inline constexpr char kProgressTitle[] = "Email Progress";
inline constexpr char kPreparing[] = "Preparing";
inline constexpr char kSendingOf[] = "Sending email %d of %d to %s";
inline constexpr char kSendingAdditional[] = "Sending additional copy of email to %s";
inline constexpr char kErrorCaption[] = "Email Error";
inline constexpr char kStandardError[] =
    "Email error. Email server may be unavailable. Try again later or contact Tenvora support.";
/// An address that holds a line break or another control character is never sent to.
inline constexpr char kControlInAddress[] =
    "The address %s holds a line break or another control character; nothing was sent to it.";
inline constexpr char kErrorSuffix[] = " Click OK to try next recipient or Cancel to stop trying.";
inline constexpr char kWarningCaption[] = "Email Warning";
inline constexpr char kWarningText[] = "There were errors sending email. Click YES to view email log.";
/// The message every new e-mail starts with.
inline constexpr char kMessageTemplate[] =
    "Dear Tenvora User\r\n\r\n<Replace with message>\r\n\r\nSincerely,\r\n   <Your Signature>\r\n";
/// Fixed fields of every gateway request.
inline constexpr char kGatewayVersion[] = "5.0.17.0";
inline constexpr char kGatewayAgent[] = "Flockview";
/// Registry value (Flockview's key) holding the last sender address.
inline constexpr char kSenderValue[] = "EmailSender";

}  // namespace flockview::email
