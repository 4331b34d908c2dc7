/** The note families get from a staff member in quiet time who stored none (the server keeps the same text). */
export const DEFAULT_AUTO_REPLY =
  "Thanks for your message! I'm outside my school hours right now and will reply during the school day. If this is an emergency, please call the school office.";
